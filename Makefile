# The two commands a newcomer needs: `make run` and `make test`. Each installs what is
# missing (Debian packages through apt-get), configures, builds and then runs.
JOBS ?= $(shell nproc)
# Keeps the sub-makes that cmake starts from announcing every directory.
MAKEFLAGS += --no-print-directory
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The project's own builds make every warning an error; a packager's build does not.
OWN_FLAGS := -DPROXYSCOUT_WERROR=ON

# The tests are configured in build/ once their packages are there (`make test` installs
# them first); `make run` and `make build` need only the tool's. Expanded when a recipe
# runs, so after its prerequisites have installed what was missing.
TESTS_FLAG = -DPROXYSCOUT_TESTS=$(shell tools/ensure-packages --installed test && echo ON || echo OFF)
# Each test stage says what it ran in one line; ctest's own listing of every test (padded
# to the longest parameterised name) is kept for the failures.
CTEST = tools/ctest-summary
# $(call cmake_build,DIR[,TARGET...]): within `make test` (QUIET=1) a build says in one line
# what it did; its lines, one per file compiled, go to DIR/build.log.
cmake_build = $(if $(QUIET),@tools/quiet-build $(1) $(JOBS) $(2),cmake --build $(1) -j $(JOBS)$(if $(2), --target $(2)))

# Each mk/*.mk adds its steps to TEST_STEPS (run by `make test`, in order) and may add
# targets of its own (demo, bench, fuzz, soak, ...).
TEST_STEPS := test-native test-asan
-include $(sort $(wildcard mk/*.mk))
TEST_STEPS += test-format test-docs test-boot-units

.PHONY: run test deps-run deps-tests deps-test configure build-tool build build-asan test-native \
  test-asan test-format test-docs test-boot-units

# Readability first: a clone nobody may read fails every pass, however long the build took.
run:
	@tools/check-clone-readable
	@$(MAKE) --no-print-directory build-tool
	./build/bin/proxyscout

# What is enabled at boot is listed before the installs and compared after every stage:
# the daemons the tests install must not start with the machine.
BOOT_BEFORE := build/boot-units-before.txt
test:
	@tools/check-clone-readable
	@mkdir -p build && tools/boot-units list >$(BOOT_BEFORE)
	@$(MAKE) --no-print-directory deps-test
	@tools/run-stages $(TEST_STEPS); status=$$?; tools/boot-units compare $(BOOT_BEFORE) || status=1; \
	  exit $$status

# What `make run` and `make build` need.
deps-run:
	@tools/ensure-packages build service

# What the native tests need on top.
deps-tests:
	@tools/ensure-packages build service test

# Everything `make test` runs.
deps-test:
	@tools/ensure-packages build service test lab win32 fuzz soak package

configure: deps-run
	@cmake -S . -B build $(OWN_FLAGS) $(CMAKE_FLAGS) $(TESTS_FLAG) >/dev/null

# The tool alone: the executable and the service modules it loads.
build-tool: configure
	$(call cmake_build,build,tool)

# Every target configured: the tool, and the tests once their packages are there.
build: configure
	$(call cmake_build,build)

build-asan: deps-tests
	@cmake -S . -B build-asan $(OWN_FLAGS) $(CMAKE_FLAGS) -DPROXYSCOUT_SANITIZE=ON >/dev/null
	$(call cmake_build,build-asan)

test-native: deps-tests build
	@$(CTEST) native build -j $(JOBS)

test-asan: build-asan
	@$(CTEST) asan build-asan -j $(JOBS)

# The front page states no figure of `make bench`, which moves from machine to machine
# (bench/README.md has them with their runs), and every link of the docs leads somewhere.
test-docs:
	@tools/check-docs

test-boot-units:
	@tools/boot_units_test.sh

# Every C++ file as .clang-format lays it out.
test-format:
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
	@echo "format: every C++ file ($$(git ls-files '*.cpp' '*.h' | wc -l)) formatted"
