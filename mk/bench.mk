# `make bench`: the micro-benchmarks against libcurl and iconv, in a Release build of
# their own, printed as one table of ratios. test-bench only runs each benchmark briefly
# so the binary keeps building and its cross-checks keep passing.
BENCH_DIR := build-bench

.PHONY: bench build-bench test-bench

TEST_STEPS += test-bench

build-bench:
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DPROXYSCOUT_BENCH=ON >/dev/null
	cmake --build $(BENCH_DIR) -j $(JOBS) --target micro_bench

bench: deps-test build-bench
	@bench/micro_table.py $(BENCH_DIR)/bin/micro_bench

test-bench: build-bench
	$(BENCH_DIR)/bin/micro_bench --benchmark_min_time=0.002 >/dev/null
