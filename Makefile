# Velmora: build, run, test, benchmark and package on Debian 12 and 13. Every target
# first installs the Debian packages it needs that are missing (as root, or
# through sudo), and only those.
BUILD       ?= build
BENCH_BUILD ?= build-bench
WINDOWS_BUILD ?= build-windows
WINDOWS_BENCH_BUILD ?= build-windows-bench
DEB_BUILD   ?= build-deb
CMAKE_FLAGS ?=
SUDO        := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Building and running the Linux program, on X11 or Wayland.
RUN_PACKAGES := cmake ninja-build g++ qt6-base-dev libfontconfig-dev libxkbcommon-dev qt6-wayland \
  libimage-exiftool-perl fonts-dejavu-core
# The tests beyond that: GoogleTest, photos made with libjpeg, an X server,
# xdotool and xprop, and a headless Wayland compositor for the installed
# program, the icon tools, and the checks of the package.
TEST_PACKAGES := googletest libgtest-dev libjpeg-dev xvfb xauth xdotool x11-utils weston ca-certificates \
  imagemagick librsvg2-bin lintian appstream desktop-file-utils
# The Windows program, and Wine for its tests.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix
WINE_PACKAGES  := wine wine64
# The package: dpkg-shlibdeps for its dependencies, lintian to check it.
DEB_PACKAGES   := dpkg-dev lintian
# The benchmarks: find for a reference walk; Velmora.exe's list is measured
# under Wine, with a private X server.
BENCH_PACKAGES := findutils xvfb xauth

define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
endef

.PHONY: all build run test bench deb screenshots windows windows-screenshots format install clean \
  fresh-debian

all: build

# Everything: the program, every test program, the sanitizer builds, the
# package and the Windows cross build.
build:
	$(call install_missing,$(RUN_PACKAGES) $(TEST_PACKAGES) $(WINDOWS_PACKAGES) $(WINE_PACKAGES) $(DEB_PACKAGES))
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=ON \
	  -DVELMORA_WINDOWS_TESTS=ON -DVELMORA_WINDOWS_EXIFTOOL=ON -DVELMORA_PACKAGE_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

# The program alone, then started in its build folder, beside an
# exiftool.exe that links to the system's exiftool.
run:
	$(call install_missing,$(RUN_PACKAGES))
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target velmora
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no desktop to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2; \
	  exit 1; \
	fi
	cd $(BUILD)/app && ./velmora

bench:
	$(call install_missing,$(RUN_PACKAGES) $(BENCH_PACKAGES) $(WINDOWS_PACKAGES) $(WINE_PACKAGES))
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
	  -DVELMORA_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) --target velmora_bench velmora_window_bench velmora_startup_bench
	$(BENCH_BUILD)/bench/velmora_bench
	$(BENCH_BUILD)/bench/velmora_window_bench
	$(BENCH_BUILD)/bench/velmora_startup_bench
	cmake -S . -B $(WINDOWS_BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
	  -DVELMORA_BENCH=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BENCH_BUILD) --target velmora_windows_bench
	WINEPREFIX=$(abspath $(WINDOWS_BENCH_BUILD))/wineprefix \
	  tests/win32/with-wine.sh wine $(WINDOWS_BENCH_BUILD)/bench/velmora_windows_bench.exe

# dist/velmora_<version>_<architecture>.deb, built with the flags Debian
# builds its packages with, and checked by lintian to its last hint.
deb:
	$(call install_missing,$(RUN_PACKAGES) $(DEB_PACKAGES))
	cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None -DVELMORA_DEBIAN_BUILD_FLAGS=ON \
	  -DVELMORA_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD)
	cd $(DEB_BUILD) && cpack -B $(abspath $(DEB_BUILD))/dist
	mkdir -p dist && cp $(DEB_BUILD)/dist/velmora_*.deb dist/
	lintian --pedantic --display-info --fail-on error,warning,info,pedantic dist/velmora_*.deb
	@ls -l dist/velmora_*.deb

# The Windows program: one Velmora.exe with nothing beside it, and the zip
# to hand a Windows user (the program, LICENSE and README.txt).
windows:
	$(call install_missing,cmake ninja-build $(WINDOWS_PACKAGES))
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BUILD) --target velmora velmora_release
	mkdir -p dist && cp $(WINDOWS_BUILD)/app/Velmora.exe $(WINDOWS_BUILD)/app/Velmora-*-win64.zip dist/
	@ls -l dist/Velmora.exe dist/Velmora-*-win64.zip

# Renders the Windows program's two windows under Wine and Xvfb to PNG in
# $(BUILD)/windows-screenshots/<dpi>/, at 96, 144 and 192 dots per inch.
windows-screenshots: build
	for dpi in 96 144 192; do \
	  mkdir -p $(BUILD)/windows-screenshots/$$dpi && \
	  WINEPREFIX=$(abspath $(BUILD))/wineprefix \
	    VELMORA_SCREENSHOT_DIR=Z:$(abspath $(BUILD))/windows-screenshots/$$dpi \
	    tests/win32/with-wine.sh tests/win32/at-dpi.sh $$dpi \
	    wine $(BUILD)/windows/tests/gui_smoke_tests.exe --gtest_filter='*RendersBothWindows*' && \
	  for f in $(BUILD)/windows-screenshots/$$dpi/*.bmp; do convert "$$f" "$${f%.bmp}.png" && rm "$$f"; done \
	  || exit 1; \
	done
	@ls $(BUILD)/windows-screenshots/*/*.png

# Renders the main window and the About window to PNG in $(BUILD)/screenshots.
screenshots: build
	QT_QPA_PLATFORM=offscreen VELMORA_SCREENSHOT_DIR=$(abspath $(BUILD))/screenshots \
	  $(BUILD)/tests/gui_tests --gtest_filter='*RendersBothWindowsToPng*'
	@ls $(BUILD)/screenshots/*.png

install:
	$(call install_missing,$(RUN_PACKAGES))
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target velmora velmora_docs
	cmake --install $(BUILD)

# The two commands of the README's Quick start, run as a newcomer runs them
# in fresh Debian minbase systems: RELEASES="12 13" by default.
RELEASES ?=
fresh-debian:
	$(call install_missing,debootstrap)
	tools/fresh-debian $(RELEASES)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(WINDOWS_BUILD) $(WINDOWS_BENCH_BUILD) $(DEB_BUILD) dist
