// Names looked up as the client's resolver has them: a short name through the search
// list, a name only the client's hosts file knows. Any wrong answer names the check.
function FindProxyForURL(url, host) {
  if (dnsResolve("host1") != "10.213.7.61" || !isResolvable("host1"))
    return "PROXY wrong-short-name.lab.test:1";
  if (dnsResolveEx("host1") != "10.213.7.61" || !isInNet("host1", "10.213.7.60", "255.255.255.252"))
    return "PROXY wrong-short-name-ex.lab.test:2";
  if (dnsResolve("intranet.hosts.test") != "10.213.7.62" || !isResolvable("intranet.hosts.test"))
    return "PROXY wrong-hosts-file.lab.test:3";
  if (dnsResolve("nosuch") != null || isResolvable("nosuch"))
    return "PROXY wrong-missing-name.lab.test:4";
  return "PROXY resolver-proxy.lab.test:3128";
}
