# The tally of a package test, sourced after setting tally_name ("package", "install"):
# ok NAME, fail NAME [DETAIL] (shown indented), and tally_end, which prints
# "N passed, N failed" and fails when any did.
passed=0 failed=0
ok() { passed=$((passed + 1)); echo "$tally_name: ok   $1"; }
fail() {
  failed=$((failed + 1))
  echo "$tally_name: FAIL $1"
  [ -z "${2:-}" ] || printf '%s\n' "$2" | sed 's/^/    /'
}
tally_end() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
