# `make package`: a packager's build (Release, Debian's default flags, prefix /usr; every
# warning listed, and any fails it), the Debian package made from it, and the Windows zip
# made from the Windows build, both in build-package/. test-package checks them all, that
# both come out the same when built again from clean, and the Debian package installed and
# purged in a fresh root of this machine's release.
PACKAGE_DIR := build-package

TEST_STEPS += test-plain-cmake test-package

.PHONY: package package-deb deps-package deps-package-deb test-plain-cmake test-package

# The README's plain CMake build against its package list.
test-plain-cmake: deps-run
	@package/test_plain_cmake.py

deps-package:
	@tools/ensure-packages build service win32 package

# The Debian package alone needs no Windows toolchain.
deps-package-deb:
	@tools/ensure-packages build service package

package-deb: deps-package-deb
	@JOBS=$(JOBS) tools/build-warnings $(PACKAGE_DIR)/build Release debian -DCMAKE_INSTALL_PREFIX=/usr
	@package/deb.sh $(PACKAGE_DIR)/build $(PACKAGE_DIR)

package: deps-package package-deb build-win32
	@package/zip.sh $(WIN32_DIR) $(PACKAGE_DIR)

test-package: package
	@package/test_package.sh $(PACKAGE_DIR) $(WIN32_DIR) </dev/null
	@JOBS=$(JOBS) package/test_reproducible.sh $(PACKAGE_DIR) $(WIN32_DIR)
	@package/test_install.sh $$(. /etc/os-release && echo $$VERSION_ID) $(PACKAGE_DIR)/proxyscout_*.deb 	  $(PACKAGE_DIR)/install </dev/null
