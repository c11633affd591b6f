# The network lab: end-to-end cases against the native build, and the demo.
TEST_STEPS += test-lab

.PHONY: test-lab demo

test-lab: build
	@lab/run_cases.sh build

demo: deps-run build
	@tools/ensure-packages lab
	@lab/demo.sh build
