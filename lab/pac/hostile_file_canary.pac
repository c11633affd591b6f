// Only a service that follows a redirect to file:// ever runs this.
function FindProxyForURL(url, host) {
  return "PROXY file-canary.lab.test:1";
}
