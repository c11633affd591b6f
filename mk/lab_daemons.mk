# The daemon cases: real DHCP servers and clients in namespaces (lab/daemons/run.sh).
TEST_STEPS += test-daemons

.PHONY: test-daemons

# Fragments are included by name, so within `make test` this one comes after lab.mk: it
# runs once the lab's own cases have passed, whose failure would make these fail for
# nothing of ours; with -j the order below keeps it so.
ifneq ($(filter test-lab,$(MAKECMDGOALS)),)
test-daemons: | test-lab
endif

test-daemons: build
	@if [ "$$(id -u)" -eq 0 ]; then tools/ensure-packages daemons lan-names; fi
	@lab/daemons/run.sh build
