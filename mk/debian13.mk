# On Debian 12, the unit tests, the lab cases and the Windows tests again in a root of
# Debian 13 (tools/test-debian13); the root and its builds are kept in build-debian13/.
# Elsewhere it says why it skipped.
DEBIAN13_DIR := build-debian13

TEST_STEPS += test-debian13

.PHONY: test-debian13

test-debian13:
	@JOBS=$(JOBS) tools/test-debian13 $(DEBIAN13_DIR)

.PHONY: bench-heavy bench-engines

# The heavy rows of `make bench` alone, on this machine's engine.
bench-heavy: build-bench
	@bench/micro_rows.sh $(BENCH_DIR)/bin/micro_bench $(BENCH_DIR)/heavy.jsonl \
	  --benchmark_filter=^pac_heavy/ </dev/null

# On Debian 12: the heavy rows on SpiderMonkey 102 here and 128 in the Debian 13 root,
# beside node --jitless.
bench-engines: deps-bench bench-heavy
	@JOBS=$(JOBS) tools/test-debian13 $(DEBIAN13_DIR) bench-heavy
	@bench/heavy_engines.py --engine "SpiderMonkey 102" $(BENCH_DIR)/heavy.jsonl \
	  --engine "SpiderMonkey 128" $(DEBIAN13_DIR)/src/$(BENCH_DIR)/heavy.jsonl \
	  --micro-bench $(BENCH_DIR)/bin/micro_bench | tee $(BENCH_DIR)/heavy_engines.txt
ifeq ($(shell . /etc/os-release && echo $$VERSION_ID),12)
bench: bench-engines
endif
