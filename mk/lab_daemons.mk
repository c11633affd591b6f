# The daemon cases: real DHCP servers and clients in namespaces (lab/daemons/run.sh).
TEST_STEPS += test-daemons

.PHONY: test-daemons

# Fragments are included by name, so this one comes before lab.mk: within `make test` it
# waits for the lab's own cases, whose failure would make these fail for nothing of ours.
ifneq ($(filter test-lab,$(MAKECMDGOALS)),)
test-daemons: | test-lab
endif

test-daemons: build
	@if [ "$$(id -u)" -eq 0 ]; then tools/ensure-packages daemons; fi
	@lab/daemons/run.sh build
