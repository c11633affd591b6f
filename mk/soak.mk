# The soak: many passes against the scripted service (plain build for flat memory, the
# ASan build for leaks, valgrind on a shorter run), then real passes in the lab with flat
# descriptors and memory. `make soak` runs it at full length, test-soak a short form.
SOAK_VALGRIND := valgrind -q --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=1
# A small quarantine: freed blocks still wait before reuse, but the quarantine is full
# after the warm-up, so resident memory can be compared under ASan too.
SOAK_ASAN_OPTIONS := detect_leaks=1:quarantine_size_mb=16

# $(call soak_run,FAKE_PASSES,ASAN_PASSES,VALGRIND_PASSES,LAB_PASSES)
# Each run says in a line what it found.
define soak_run
	@build/bin/discovery_soak $(1) 256 build
	@ASAN_OPTIONS=$(SOAK_ASAN_OPTIONS) build-asan/bin/discovery_soak $(2) 1024 build-asan
	@$(SOAK_VALGRIND) build/bin/discovery_soak $(3) -1 "build under valgrind"
	@tests/soak/lab_soak.sh build $(4)
endef

.PHONY: soak test-soak

TEST_STEPS += test-soak

soak: deps-test build build-asan
	$(call soak_run,100000,100000,20000,1000)

test-soak: build build-asan
	$(call soak_run,100000,20000,2000,50)
