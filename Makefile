# The two commands a newcomer needs: `make run` and `make test`. Each installs what is
# missing (Debian packages through apt-get), configures, builds and then runs.
JOBS ?= $(shell nproc)
# Keeps the sub-makes that cmake starts from announcing every directory.
MAKEFLAGS += --no-print-directory
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The project's own builds make every warning an error; a packager's build does not.
OWN_FLAGS := -DPROXYSCOUT_WERROR=ON

# Each mk/*.mk adds its steps to TEST_STEPS (run by `make test`, in order) and may add
# targets of its own (demo, bench, fuzz, soak, ...).
TEST_STEPS := test-native test-asan
-include $(sort $(wildcard mk/*.mk))
TEST_STEPS += test-format

.PHONY: run test deps-run deps-test build build-asan test-native test-asan test-format

run: deps-run
	cmake -S . -B build $(OWN_FLAGS) $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS) --target tool
	./build/bin/proxyscout

test: deps-test
	@$(MAKE) --no-print-directory $(TEST_STEPS)

deps-run:
	@tools/ensure-packages build service

deps-test:
	@tools/ensure-packages build service lab win32 fuzz soak package

build:
	cmake -S . -B build $(OWN_FLAGS) $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)

build-asan:
	cmake -S . -B build-asan $(OWN_FLAGS) $(CMAKE_FLAGS) -DPROXYSCOUT_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)

test-native: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan: build-asan
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Every C++ file as .clang-format lays it out.
test-format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
	@echo "format: every C++ file formatted"
