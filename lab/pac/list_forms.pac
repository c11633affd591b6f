// Every proxy keyword, a DIRECT and an unknown word after it.
function FindProxyForURL(url, host) {
  return "PROXY a.lab.test:3128; HTTPS b.lab.test:443;SOCKS c.lab.test:1080; " +
         "SOCKS4 d.lab.test:1081; SOCKS5 e.lab.test:1082; HTTP f.lab.test:81; " +
         "DIRECT; BOGUS g.lab.test:1";
}
