// Hides a NUL in its answer: cut there, the list would name "nul", a proxy the script
// never named.
function FindProxyForURL(url, host) {
  return "PROXY nul\u0000x.lab.test:1; PROXY second.lab.test:81";
}
