// Settles its choice in promise jobs, as scripts shared between a page and a PAC file do:
// a then callback, an await, and an import() that has no module to load.
var chosen = "DIRECT";
var how = [];
Promise.resolve("then").then(function (step) { how.push(step); });
(async function () {
  var proxy = await new Promise(function (resolve) { resolve("promise-proxy.lab.test:3128"); });
  how.push("await");
  chosen = "PROXY " + proxy;
})();
import("./rules.js").then(
  function () { how.push("imported"); },
  function () { how.push("import rejected"); });
function FindProxyForURL(url, host) {
  alert("jobs run: " + how.join(", "));
  return how.length === 3 && how.indexOf("imported") < 0 ? chosen : "DIRECT";
}
