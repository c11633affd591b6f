// Never returns.
function FindProxyForURL(url, host) {
  while (true) {}
}
