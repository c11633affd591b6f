// The evaluation of a PAC script in node, to be run as `node --jitless`: V8 without JIT
// beside our engine, with the same library (service/pac/engine/pac_library.js) and hooks that
// answer as the benchmark's do (no name resolves, alert and console show nothing). The
// two hooks that are native in our engine (service/pac/engine/native_matching.h) are JavaScript
// here (bench/pac_node_natives.js), so that V8 runs a PAC library in JavaScript. Each
// evaluation is a fresh context with the library set up, the script run, then
// FindProxyForURL, as ours has a fresh global for each. Prints one JSON line: the answer
// and the process CPU time of each evaluation in ms.
//   node --jitless bench/pac_node.js LIBRARY SCRIPT HOST EVALUATIONS
"use strict";
const fs = require("fs");
const vm = require("vm");

const [libraryPath, scriptPath, host, count] = process.argv.slice(2);
const library = new vm.Script(fs.readFileSync(libraryPath, "utf8"), { filename: "pac_library.js" });
const scriptText = fs.readFileSync(scriptPath, "utf8");
const url = "http://" + host + "/";

const hooks = {
  resolve: () => "",
  show: () => {},
  now: () => Date.now(),
  myIpAddress: () => "",
  myIpAddresses: () => "",
};
const natives = new vm.Script(fs.readFileSync(__dirname + "/pac_node_natives.js", "utf8"),
                              { filename: "pac_node_natives.js" });
const CHOOSE_ENTRY =
  "typeof FindProxyForURLEx === 'function' ? FindProxyForURLEx" +
  " : typeof FindProxyForURL === 'function' ? FindProxyForURL : undefined";

function evaluate() {
  const context = vm.createContext({});
  // Made in the context, as the library: a call across contexts costs V8 more.
  library.runInContext(context)(Object.assign({}, hooks, natives.runInContext(context)));
  // Compiled afresh each time, as ours compiles each script it is given.
  vm.runInContext(scriptText, context, { filename: "pac" });
  return vm.runInContext(CHOOSE_ENTRY, context)(url, host);
}

function cpuMs() {
  const used = process.cpuUsage();
  return (used.user + used.system) / 1000;
}

let answer = evaluate();
const times = [];
for (let i = 0; i < Number(count); i++) {
  const start = cpuMs();
  answer = evaluate();
  times.push(cpuMs() - start);
}
process.stdout.write(JSON.stringify({ answer, times }) + "\n");
