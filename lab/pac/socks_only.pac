// No HTTP proxy: WinHTTP goes direct where a browser would take the SOCKS proxy.
function FindProxyForURL(url, host) {
  return "SOCKS c.lab.test:1080";
}
