// Does not parse.
function FindProxyForURL(url, host) {
  return "PROXY never.lab.test:1";
