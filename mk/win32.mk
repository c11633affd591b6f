# The 32-bit Windows build, cross-compiled with MinGW-w64, and its tests under Wine: the
# ctest suite in a prefix of the build's own (build-win32/wineprefix, made on first use),
# then the lab's DNS cases against the platform's WinHTTP (lab/win32/).
WIN32_DIR := build-win32

TEST_STEPS += test-win32

.PHONY: deps-win32 build-win32 test-win32

deps-win32:
	@tools/ensure-packages build service test win32

# The main loop's process tests are a program of the native build; they drive the .exe
# under Wine.
build-win32: deps-win32 configure
	$(call cmake_build,build,main_loop_process_test)
	@cmake -S . -B $(WIN32_DIR) $(OWN_FLAGS) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake \
	  -DPROXYSCOUT_HOST_TESTS=$(CURDIR)/build/bin $(CMAKE_FLAGS) >/dev/null
	$(call cmake_build,$(WIN32_DIR))

# The wine server of the prefix is stopped on every way out, so nothing stays behind.
test-win32: build-win32
	@if [ "$$(id -u)" -eq 0 ]; then tools/ensure-packages realm; fi
	@start=$$(date +%s); \
	$(WIN32_DIR)/wine_run.sh cmd /c exit 0 </dev/null && \
	$(CTEST) win32 $(WIN32_DIR) -j $(JOBS); status=$$?; \
	cmake/wine_env.sh --prefix $(WIN32_DIR)/wineprefix server-stop; \
	lab/win32/run_cases.sh $(WIN32_DIR) </dev/null || status=1; \
	echo "test-win32: $$(( $$(date +%s) - start )) s in all"; exit $$status
