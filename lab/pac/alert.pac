// Logs with alert(), as scripts written for browsers do: the text goes to the trace,
// never to the tool's output.
alert("alert.pac loaded");
function FindProxyForURL(url, host) {
  alert("FindProxyForURL(" + url + ", " + host + ")");
  return "PROXY alert-proxy.lab.test:8080";
}
