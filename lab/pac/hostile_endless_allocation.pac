// Keeps a megabyte more alive on every turn, and never returns.
function FindProxyForURL(url, host) {
  var kept = [];
  while (true) {
    kept.push(new Array(1024 * 1024).join("x") + kept.length);
  }
}
