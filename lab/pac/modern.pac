// Today's JavaScript, which the engines of the ES3 era refuse: let and const, arrow
// functions, template literals, spread, for...of, object shorthand, the newer methods.
const proxies = { primary: "modern-proxy.lab.test", port: 3128 };
const local = ["intranet", "wiki"];

const FindProxyForURL = (url, host) => {
  const { primary, port } = proxies;
  let names = [...local, "printers"];
  for (const name of names) {
    if (host.trim().startsWith(`${name}.`)) return "DIRECT";
  }
  const checks = { isArray: Array.isArray(names), includes: names.includes("wiki"),
                   keys: Object.keys(proxies).length, json: JSON.stringify({ port }) };
  if (!checks.isArray || !checks.includes || checks.keys !== 2 || checks.json !== '{"port":3128}')
    return "PROXY wrong-modern.lab.test:1";
  return `PROXY ${primary}:${port}; DIRECT`;
};
