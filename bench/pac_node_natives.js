// The two hooks that are native in our engine (service/pac/engine/native_matching.h), in
// JavaScript for bench/pac_node.js: the library's own before they became native.
(function () {
  "use strict";

  // A dotted IPv4 address as an unsigned number; null for anything else.
  function parseIPv4(text) {
    if (typeof text !== "string") return null;
    let value = 0;
    let part = 0;
    let digits = 0;
    let dots = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c >= 48 && c <= 57) {
        if (++digits > 3) return null;
        part = part * 10 + (c - 48);
      } else if (c === 46 && digits > 0 && dots < 3 && part <= 255) {
        value = value * 256 + part;
        part = 0;
        digits = 0;
        dots++;
      } else {
        return null;
      }
    }
    return dots === 3 && digits > 0 && part <= 255 ? value * 256 + part : null;
  }

  // Whether shexp's characters from..to match str's from at, "?" matching any one.
  function runMatches(str, at, shexp, from, to) {
    for (let i = from; i < to; i++) {
      const c = shexp[i];
      if (c !== "?" && c !== str[at + i - from]) return false;
    }
    return true;
  }

  // shExpMatch on two strings: the text before the first star and after the last must
  // match there; each run between stars is then found leftmost in turn, with indexOf when
  // it holds no "?".
  function shellExpressionMatches(str, shexp) {
    let star = shexp.indexOf("*");
    if (star < 0) return str.length === shexp.length && runMatches(str, 0, shexp, 0, shexp.length);
    if (star > str.length || (star > 0 && !runMatches(str, 0, shexp, 0, star))) return false;
    const lastStar = shexp.lastIndexOf("*");
    const end = str.length - (shexp.length - lastStar - 1);
    if (end < star) return false;
    if (end < str.length && !runMatches(str, end, shexp, lastStar + 1, shexp.length)) return false;
    if (star === lastStar) return true;
    const anyOne = shexp.indexOf("?") >= 0;
    let at = star;
    while (star < lastStar) {
      const next = shexp.indexOf("*", star + 1);
      const length = next - star - 1;
      if (length > 0) {
        let found = -1;
        if (!anyOne) {
          found = str.indexOf(shexp.substring(star + 1, next), at);
        } else {
          for (let k = at; k + length <= end && found < 0; k++) {
            if (runMatches(str, k, shexp, star + 1, next)) found = k;
          }
        }
        if (found < 0 || found + length > end) return false;
        at = found + length;
      }
      star = next;
    }
    return true;
  }

  // The library kept what it had parsed (a script that tests a host against hundreds of
  // networks parses the same host and the same few masks each time); bounded.
  const knownIPv4 = new Map();
  const KNOWN_IPV4_MAX = 4096;
  function parseIPv4Known(text) {
    let value = knownIPv4.get(text);
    if (value === undefined) {
      value = parseIPv4(text);
      if (knownIPv4.size < KNOWN_IPV4_MAX) knownIPv4.set(text, value);
    }
    return value;
  }

  return { parseIPv4: parseIPv4Known, shellExpressionMatches };
})()
