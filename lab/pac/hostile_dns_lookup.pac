// Waits on a name server that never answers.
function FindProxyForURL(url, host) {
  if (dnsResolve("intranet.lab.test")) return "PROXY resolved.lab.test:1";
  return "PROXY unresolved.lab.test:1";
}
