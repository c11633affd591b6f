// The list ends at its first DIRECT.
function FindProxyForURL(url, host) {
  return "PROXY a.lab.test:3128; DIRECT; PROXY b.lab.test:3128";
}
