# On Debian 12, the unit tests, the lab cases and the Windows tests again in a root of
# Debian 13 (tools/test-debian13); the root and its builds are kept in build-debian13/.
# Elsewhere it says why it skipped.
DEBIAN13_DIR := build-debian13

TEST_STEPS += test-debian13

.PHONY: test-debian13

test-debian13:
	@JOBS=$(JOBS) tools/test-debian13 $(DEBIAN13_DIR)
