# `make bench`: the micro-benchmarks against libcurl and iconv (a Release build of their
# own) and the pass latency in the lab on links with delay, ours against the platform's
# WinHTTP under Wine and the floor (bench/floor/), printed as one table. test-bench only
# runs each micro-benchmark briefly, so the binary keeps building and its cross-checks
# keep passing, and checks the lab's link delay (as root).
BENCH_DIR := build-bench

.PHONY: bench build-bench test-bench deps-bench

TEST_STEPS += test-bench

build-bench: deps-tests
	@cmake -S . -B $(BENCH_DIR) $(OWN_FLAGS) -DCMAKE_BUILD_TYPE=Release -DPROXYSCOUT_BENCH=ON \
	  -DPROXYSCOUT_TESTS=OFF >/dev/null
	$(call cmake_build,$(BENCH_DIR),micro_bench pass_floor)

# The lab runs the shipped builds: build/ (what `make run` runs) and the Windows one.
deps-bench:
	@tools/ensure-packages bench

# Each row says as it starts and as it ends what it measured (bench/progress.sh); the table
# at the end is also written to $(BENCH_TABLE), with the date and the machine's cores.
BENCH_TABLE := $(BENCH_DIR)/bench_table.txt
bench: deps-test deps-bench build-bench build build-win32
	@bench/pass_latency.sh build $(WIN32_DIR) $(BENCH_DIR)/bin/pass_floor \
	  $(BENCH_DIR)/pass_latency.jsonl </dev/null
	@bench/micro_rows.sh $(BENCH_DIR)/bin/micro_bench $(BENCH_DIR)/micro.jsonl
	@bench/bench_table.py --micro $(BENCH_DIR)/micro.jsonl --micro-bench $(BENCH_DIR)/bin/micro_bench \
	  --latency $(BENCH_DIR)/pass_latency.jsonl \
	  | tee $(BENCH_TABLE)
	@echo "bench: the table is in $(BENCH_TABLE)"

# Its output is shown only when it fails: Debian's libbenchmark, a debug build, warns so
# in every run.
test-bench: build-bench
	@$(BENCH_DIR)/bin/micro_bench --benchmark_min_time=0.002 >$(BENCH_DIR)/test-bench.log 2>&1 || \
	  { cat $(BENCH_DIR)/test-bench.log; exit 1; }
	@echo "bench: $$($(BENCH_DIR)/bin/micro_bench --benchmark_list_tests | wc -l) micro-benchmarks ran briefly, their cross-checks passed"
	@lab/link_delay_check.sh </dev/null
