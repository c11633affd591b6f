// The functions a PAC script may call: those of the Navigator PAC definition and
// Microsoft's IPv6 extensions. Written as one function expression that the engine calls
// with the service's hooks before the script runs, so no script sees the hooks:
//   hooks.resolve(name)     "a;b" every address of name, "" when it does not resolve
//   hooks.show(source, text)  the text goes to the trace, as source's ("alert", "console.log")
//   hooks.now()             the clock, milliseconds since 1970
//   hooks.myIpAddress()     the machine's address, "" when unknown
//   hooks.myIpAddresses()   "a;b" every address of the machine, IPv6 first
//   hooks.parseIPv4(text), hooks.shellExpressionMatches(text, pattern)  (pac_natives.h)
(function (hooks) {
  "use strict";

  const DAYS = ["SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"];
  const MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"];

  // A dotted IPv4 address as an unsigned number; null for anything else. Native, as are
  // shExpMatch's matching: heavy scripts call them thousands of times, and without a JIT a
  // character loop in JavaScript costs dozens of interpreted steps a character.
  const parseIPv4 = hooks.parseIPv4;
  const shellExpressionMatches = hooks.shellExpressionMatches;

  function ipv4Bytes(value) {
    return [(value >>> 24) & 255, (value >>> 16) & 255, (value >>> 8) & 255, value & 255];
  }

  // An IPv6 address (a zone such as "%15" ignored, a dotted IPv4 tail allowed) as its 16
  // bytes; null for anything else.
  function parseIPv6(text) {
    if (typeof text !== "string" || text.indexOf(":") < 0) return null;
    const zone = text.indexOf("%");
    if (zone === 0 || zone === text.length - 1) return null;
    if (zone > 0) text = text.substring(0, zone);
    const halves = text.split("::");
    if (halves.length > 2) return null;
    const compressed = halves.length === 2;
    function wordsOf(part, last) {
      if (part === "") return [];
      const groups = part.split(":");
      const words = [];
      for (let i = 0; i < groups.length; i++) {
        const group = groups[i];
        if (last && i === groups.length - 1 && group.indexOf(".") >= 0) {
          const v4 = parseIPv4(group);
          if (v4 === null) return null;
          words.push(Math.floor(v4 / 65536), v4 % 65536);
        } else if (/^[0-9A-Fa-f]{1,4}$/.test(group)) {
          words.push(parseInt(group, 16));
        } else {
          return null;
        }
      }
      return words;
    }
    const head = wordsOf(halves[0], !compressed);
    const tail = compressed ? wordsOf(halves[1], true) : [];
    if (head === null || tail === null) return null;
    let words = head;
    if (compressed) {
      const fill = 8 - head.length - tail.length;
      if (fill < 1) return null;
      words = head.concat(new Array(fill).fill(0), tail);
    }
    if (words.length !== 8) return null;
    const bytes = [];
    for (const word of words) bytes.push(word >> 8, word & 255);
    return bytes;
  }

  // {v6, bytes} of an address literal, null for anything else.
  function parseAddress(text) {
    const v6 = parseIPv6(text);
    if (v6 !== null) return { v6: true, bytes: v6 };
    const v4 = parseIPv4(text);
    return v4 === null ? null : { v6: false, bytes: ipv4Bytes(v4) };
  }

  // Every address of host: itself when it is an address, else what the service's
  // bounded lookup finds.
  function addressesOf(host) {
    host = String(host);
    if (parseAddress(host) !== null) return [host];
    const found = String(hooks.resolve(host));
    return found === "" ? [] : found.split(";");
  }

  function localClock(args) {
    const gmt = args.length > 0 && args[args.length - 1] === "GMT";
    if (gmt) args.pop();
    const now = new Date(hooks.now());
    return gmt
      ? { day: now.getUTCDate(), month: now.getUTCMonth(), year: now.getUTCFullYear(),
          weekday: now.getUTCDay(),
          seconds: now.getUTCHours() * 3600 + now.getUTCMinutes() * 60 + now.getUTCSeconds() }
      : { day: now.getDate(), month: now.getMonth(), year: now.getFullYear(),
          weekday: now.getDay(),
          seconds: now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() };
  }

  // value within [first, last]; a range whose first is past its last wraps around.
  function inWrappingRange(value, first, last) {
    return first <= last ? first <= value && value <= last : value >= first || value <= last;
  }

  // A whole number from low to high given as a number or as digits; null otherwise (NaN,
  // an infinity, a fraction, a number out of that range).
  function wholeNumber(value, low, high) {
    let number = null;
    if (typeof value === "number") number = value;
    else if (typeof value === "string" && /^[0-9]+$/.test(value)) number = Number(value);
    return Number.isInteger(number) && low <= number && number <= high ? number : null;
  }

  // The last year a Date can hold.
  const LAST_YEAR = 275759;

  // What console.log shows of an argument, without calling the script's own code (a
  // browser's PAC environment shows nothing and calls nothing).
  function consoleText(value) {
    if (typeof value === "string") return value;
    if (typeof value === "function") return "[function]";
    if (typeof value === "object" && value !== null) return "[object]";
    return String(value);
  }

  function consoleFunction(level) {
    return function (...args) {
      hooks.show("console." + level, args.map(consoleText).join(" "));
    };
  }

  const library = {
    isPlainHostName(host) {
      return String(host).indexOf(".") < 0;
    },

    // Rule lists call it thousands of times: String() only where it changes something.
    dnsDomainIs(host, domain) {
      if (typeof host !== "string") host = String(host);
      if (typeof domain !== "string") domain = String(domain);
      return host.endsWith(domain);
    },

    localHostOrDomainIs(host, hostdom) {
      host = String(host);
      hostdom = String(hostdom);
      return host === hostdom || hostdom.startsWith(host + ".");
    },

    isResolvable(host) {
      return library.dnsResolve(host) !== null;
    },

    // Only dotted IPv4 patterns and masks: anything else (a template left unfilled) is no
    // network, and host matches none.
    isInNet(host, pattern, mask) {
      const net = parseIPv4(pattern);
      const bits = parseIPv4(mask);
      if (net === null || bits === null) return false;
      let address = parseIPv4(typeof host === "string" ? host : String(host));
      if (address === null) {
        const resolved = library.dnsResolve(host);
        if (resolved === null) return false;
        address = parseIPv4(resolved);
      }
      return ((address & bits) >>> 0) === ((net & bits) >>> 0);
    },

    dnsResolve(host) {
      const addresses = addressesOf(host);
      for (let i = 0; i < addresses.length; i++) {
        if (parseIPv4(addresses[i]) !== null) return addresses[i];
      }
      return null;
    },

    convert_addr(ipaddr) {
      const value = parseIPv4(String(ipaddr));
      return value === null ? NaN : value;
    },

    myIpAddress() {
      return String(hooks.myIpAddress()) || "127.0.0.1";
    },

    dnsDomainLevels(host) {
      return String(host).split(".").length - 1;
    },

    // Shell expressions: "*" any run of characters, "?" any one; all else stands for itself.
    shExpMatch(str, shexp) {
      // Without a JIT every call counts: String() only where it changes something.
      return shellExpressionMatches(typeof str === "string" ? str : String(str),
                                    typeof shexp === "string" ? shexp : String(shexp));
    },

    weekdayRange(...args) {
      const now = localClock(args);
      if (args.length < 1 || args.length > 2) return false;
      const first = DAYS.indexOf(args[0]);
      const last = args.length === 2 ? DAYS.indexOf(args[1]) : first;
      if (first < 0 || last < 0) return false;
      return inWrappingRange(now.weekday, first, last);
    },

    // Days and months wrap (dateRange("DEC", "FEB")); years do not.
    dateRange(...args) {
      const now = localClock(args);
      const kinds = [];
      const values = [];
      for (const arg of args) {
        const month = MONTHS.indexOf(arg);
        const day = wholeNumber(arg, 1, 31);
        const year = wholeNumber(arg, 1000, LAST_YEAR);
        if (month >= 0) {
          kinds.push("m");
          values.push(month);
        } else if (day !== null) {
          kinds.push("d");
          values.push(day);
        } else if (year !== null) {
          kinds.push("y");
          values.push(year);
        } else {
          return false;
        }
      }
      const key = { d: now.day, m: now.month, y: now.year };
      const v = values;
      switch (kinds.join("")) {
        case "d": case "m": case "y":
          return key[kinds[0]] === v[0];
        case "dd": return inWrappingRange(now.day, v[0], v[1]);
        case "mm": return inWrappingRange(now.month, v[0], v[1]);
        case "yy": return v[0] <= now.year && now.year <= v[1];
        case "dmdm":
          return inWrappingRange(now.month * 32 + now.day, v[1] * 32 + v[0], v[3] * 32 + v[2]);
        case "mymy": {
          const at = now.year * 12 + now.month;
          return v[1] * 12 + v[0] <= at && at <= v[3] * 12 + v[2];
        }
        case "dmydmy": {
          const at = (now.year * 12 + now.month) * 32 + now.day;
          return (v[2] * 12 + v[1]) * 32 + v[0] <= at && at <= (v[5] * 12 + v[4]) * 32 + v[3];
        }
        default:
          return false;
      }
    },

    // From the start up to, not including, the end given in hours or minutes, and up to
    // and including an end given in seconds; equal ends mean that one hour or minute. A
    // range whose start is past its end wraps past midnight.
    timeRange(...args) {
      const now = localClock(args);
      // Hours, minutes and seconds in turn; each end gives the same units.
      const highest = [23, 59, 59];
      const units = args.length / 2 >= 2 ? args.length / 2 : 1;
      const n = args.map((arg, i) => wholeNumber(arg, 0, highest[i % units]));
      if (n.some((x) => x === null)) return false;
      let start;
      let end;
      let unit;
      switch (n.length) {
        case 1: start = n[0] * 3600; end = start; unit = 3600; break;
        case 2: start = n[0] * 3600; end = n[1] * 3600; unit = 3600; break;
        case 4: start = n[0] * 3600 + n[1] * 60; end = n[2] * 3600 + n[3] * 60; unit = 60; break;
        case 6:
          start = n[0] * 3600 + n[1] * 60 + n[2];
          end = n[3] * 3600 + n[4] * 60 + n[5] + 1;
          unit = 1;
          break;
        default: return false;
      }
      if (start === end) end = start + unit;
      const t = now.seconds;
      return start < end ? start <= t && t < end : t >= start || t < end;
    },

    alert(message) {
      hooks.show("alert", String(message));
    },

    myIpAddressEx() {
      return String(hooks.myIpAddresses());
    },

    dnsResolveEx(host) {
      return addressesOf(host).join(";");
    },

    isResolvableEx(host) {
      return addressesOf(host).length > 0;
    },

    // host: an address, a list of them ("a;b", as dnsResolveEx gives) or a name to look
    // up; true when one of them is within the prefix ("10.0.0.0/8", "2001:db8::/32").
    isInNetEx(host, prefix) {
      const slash = String(prefix).split("/");
      if (slash.length !== 2 || !/^[0-9]{1,3}$/.test(slash[1])) return false;
      const net = parseAddress(slash[0]);
      const bits = Number(slash[1]);
      if (net === null || bits > net.bytes.length * 8) return false;
      const listed = String(host).split(";");
      const addresses = listed.length > 1 ? listed : addressesOf(host);
      return addresses.some((text) => {
        const address = parseAddress(text.trim());
        if (address === null || address.v6 !== net.v6) return false;
        for (let bit = 0; bit < bits; bit++) {
          const mask = 128 >> (bit % 8);
          if ((address.bytes[bit >> 3] & mask) !== (net.bytes[bit >> 3] & mask)) return false;
        }
        return true;
      });
    },

    // IPv6 before IPv4, each in ascending order; "" when the list holds a non-address.
    sortIpAddressList(list) {
      if (typeof list !== "string") return "";
      const entries = [];
      for (const item of list.split(";")) {
        const text = item.trim();
        const address = parseAddress(text);
        if (address === null) return "";
        entries.push({ text, address });
      }
      entries.sort((a, b) => {
        if (a.address.v6 !== b.address.v6) return a.address.v6 ? -1 : 1;
        for (let i = 0; i < a.address.bytes.length; i++) {
          if (a.address.bytes[i] !== b.address.bytes[i]) return a.address.bytes[i] - b.address.bytes[i];
        }
        return 0;
      });
      return entries.map((e) => e.text).join(";");
    },

    getClientVersion() {
      return "1.0";
    },
  };

  // Plain global functions: a script may define its own of the same name.
  for (const name of Object.keys(library)) globalThis[name] = library[name];
  // A browser's PAC environment has a console too; its functions write to the trace here.
  globalThis.console = {};
  for (const level of ["log", "info", "warn", "error", "debug"])
    globalThis.console[level] = consoleFunction(level);
})
