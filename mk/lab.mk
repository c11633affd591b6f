# The network lab: end-to-end cases against the native build, and the demo.
TEST_STEPS += test-lab

.PHONY: test-lab demo

# As root the realm's cases need a KDC and Apache (they run in lab namespaces only).
test-lab: build
	@if [ "$$(id -u)" -eq 0 ]; then tools/ensure-packages realm; fi
	@lab/run_cases.sh build

demo: deps-run build
	@tools/ensure-packages lab
	@lab/demo.sh build
