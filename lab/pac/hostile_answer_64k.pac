// An answer of exactly 64 KiB: entries "PROXY pNNNNN.lab.test:3128" joined by "; ",
// padded with blanks.
function FindProxyForURL(url, host) {
  var size = 64 * 1024;
  var entries = [];
  for (var length = 0; length + 28 <= size; length += 28) {
    var n = "0000" + entries.length;
    entries.push("PROXY p" + n.substr(n.length - 5) + ".lab.test:3128");
  }
  var answer = entries.join("; ");
  while (answer.length < size) answer += " ";
  return answer;
}
