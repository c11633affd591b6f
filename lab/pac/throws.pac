// Parses, then throws when asked.
function FindProxyForURL(url, host) {
  throw new Error("no proxy for you");
}
