// No proxy for anything.
function FindProxyForURL(url, host) {
  return "DIRECT";
}
