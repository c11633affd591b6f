// An HTTPS proxy first: WinHTTP hands on the PROXY after it, a browser uses it.
function FindProxyForURL(url, host) {
  return "HTTPS b.lab.test:443; PROXY a.lab.test:3128";
}
