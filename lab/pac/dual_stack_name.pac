// A name with an A and an AAAA record: dnsResolve gives its IPv4 address, dnsResolveEx
// both, in the resolver's order.
function FindProxyForURL(url, host) {
  if (dnsResolve("dual.lab.test") != "10.213.7.63" || !isResolvable("dual.lab.test"))
    return "PROXY wrong-dnsresolve.lab.test:1";
  var all = dnsResolveEx("dual.lab.test").split(";").sort().join(" ");
  if (all != "10.213.7.63 fd00:213:7::63")
    return "PROXY wrong-dnsresolveex.lab.test:2";
  return "PROXY dual-stack-proxy.lab.test:3128";
}
