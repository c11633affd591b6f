// Served on the client's own port 80: reached only by a download that took a sinkhole's
// 0.0.0.0 for an address.
function FindProxyForURL(url, host) {
  return "PROXY sinkhole-followed.lab.test:1";
}
