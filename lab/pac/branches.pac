// Each helper is asked one question whose answer is true and one whose answer is false
// (or an address and null); any wrong answer names the helper in the proxy it returns.
function FindProxyForURL(url, host) {
  var me = myIpAddress();
  if (me != "10.213.7.2")
    return "PROXY wrong-myipaddress.lab.test:1";
  if (!isInNet(me, "10.213.7.0", "255.255.255.0") || isInNet(me, "10.213.8.0", "255.255.255.0"))
    return "PROXY wrong-isinnet.lab.test:2";
  if (!isInNet("intranet.lab.test", "10.213.7.48", "255.255.255.240"))
    return "PROXY wrong-isinnet-by-name.lab.test:3";
  if (!dnsDomainIs(host, ".example.com") || dnsDomainIs(host, ".lab.test"))
    return "PROXY wrong-dnsdomainis.lab.test:4";
  if (!shExpMatch(url, "http://" + host + "/*") || shExpMatch(url, "*.lab.test*"))
    return "PROXY wrong-shexpmatch.lab.test:5";
  if (dnsResolve("intranet.lab.test") != "10.213.7.50" || dnsResolve("nosuch.lab.test") != null)
    return "PROXY wrong-dnsresolve.lab.test:6";
  return "PROXY branch-proxy.lab.test:3128; DIRECT";
}
