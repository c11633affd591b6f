// Published as wpad.<domain>/wpad.dat.
function FindProxyForURL(url, host) {
  return "PROXY dns-proxy.lab.test:8080";
}
