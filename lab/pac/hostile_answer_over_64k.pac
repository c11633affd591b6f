// An answer one entry and 64 KiB of blanks long: longer than the service takes.
function FindProxyForURL(url, host) {
  return "PROXY over.lab.test:3128" + new Array(64 * 1024 + 1).join(" ");
}
