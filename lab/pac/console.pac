// Logs with console, as scripts tried in a browser's console do: the texts go to the
// trace, never to the tool's output.
console.log("console.pac loaded", 1);
function FindProxyForURL(url, host) {
  console.info("FindProxyForURL", url, host);
  console.debug({ url: url });
  return "PROXY console-proxy.lab.test:8080";
}
