// DIRECT first: every system goes direct, whatever follows.
function FindProxyForURL(url, host) {
  return "DIRECT; PROXY a.lab.test:3128";
}
