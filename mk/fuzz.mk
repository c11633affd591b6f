# libFuzzer targets in a clang build of their own, the libraries under test instrumented.
# test-fuzz runs every target for a few seconds side by side; `make fuzz` runs them long
# (FUZZ_SECONDS each, all at once) and keeps their working corpus between runs.
FUZZ_DIR := build-fuzz
FUZZ_NAMES := proxy_url utf_convert utf_convert_large report_text pac_answer pac_script_text pac_natives dhcp_reply dhcp_lease dhcp_inform_round dhcp_step
FUZZ_SECONDS ?= 600
FUZZ_SHORT_SECONDS ?= 5

.PHONY: build-fuzz test-fuzz fuzz

TEST_STEPS += test-fuzz

build-fuzz:
	@cmake -S . -B $(FUZZ_DIR) $(OWN_FLAGS) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPROXYSCOUT_FUZZ=ON -DPROXYSCOUT_TESTS=OFF >/dev/null
	$(call cmake_build,$(FUZZ_DIR),fuzz_targets)

test-fuzz: build-fuzz
	@work=$$(mktemp -d /tmp/proxyscout-fuzz.XXXXXX) && \
	  fuzz/run_fuzzers.sh $(FUZZ_SHORT_SECONDS) $(FUZZ_DIR)/bin $$work $(FUZZ_NAMES); \
	  status=$$?; [ $$status -ne 0 ] && echo "findings kept in $$work" >&2 || rm -rf $$work; \
	  exit $$status

fuzz: deps-test build-fuzz
	fuzz/run_fuzzers.sh $(FUZZ_SECONDS) $(FUZZ_DIR)/bin $(FUZZ_DIR)/fuzz-work $(FUZZ_NAMES)
