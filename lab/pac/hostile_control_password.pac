// An answer with terminal control bytes (escape, bell, delete) and credentials in it.
function FindProxyForURL(url, host) {
  return "PROXY us\x1b[2Jer:s3cret@ctl\x07host\x7f.lab.test:8080; PROXY second.lab.test:81";
}
