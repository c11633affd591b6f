// Handed out by DHCP (option 252) in every daemon case.
function FindProxyForURL(url, host) {
  return "PROXY dhcp-proxy.lab.test:3128";
}
