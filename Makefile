# Velmora: build, run, test and benchmark on Debian 12. Every target first
# installs the Debian packages it needs that are missing (as root, or through
# sudo).
BUILD       ?= build
BENCH_BUILD ?= build-bench
WINDOWS_BUILD ?= build-windows
CMAKE_FLAGS ?=
SUDO        := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

BUILD_PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev fonts-dejavu-core
TEST_PACKAGES  := googletest libgtest-dev libgmock-dev libimage-exiftool-perl libjpeg-dev
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix
WINE_PACKAGES  := wine wine64 xvfb xauth imagemagick
BENCH_PACKAGES := findutils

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

.PHONY: all build run test bench screenshots windows windows-screenshots format install clean

all: build

build:
	$(call install_missing,$(BUILD_PACKAGES) $(TEST_PACKAGES) $(WINDOWS_PACKAGES) $(WINE_PACKAGES))
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

# Starts Velmora in its own folder, where the build put an exiftool.exe that
# links to the system's exiftool.
run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no desktop to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2; \
	  exit 1; \
	fi
	cd $(BUILD)/app && ./velmora

bench:
	$(call install_missing,$(BUILD_PACKAGES) $(BENCH_PACKAGES))
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
	  -DVELMORA_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) --target velmora_bench velmora_window_bench velmora_startup_bench
	$(BENCH_BUILD)/bench/velmora_bench
	$(BENCH_BUILD)/bench/velmora_window_bench
	$(BENCH_BUILD)/bench/velmora_startup_bench

# The Windows program: one Velmora.exe with nothing beside it.
windows:
	$(call install_missing,cmake ninja-build $(WINDOWS_PACKAGES))
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BUILD) --target velmora
	mkdir -p dist && cp $(WINDOWS_BUILD)/app/Velmora.exe dist/Velmora.exe
	@ls -l dist/Velmora.exe

# Renders the Windows program's two windows under Wine and Xvfb to PNG in
# $(BUILD)/windows-screenshots.
windows-screenshots: build
	mkdir -p $(BUILD)/windows-screenshots
	WINEPREFIX=$(abspath $(BUILD))/wineprefix \
	  VELMORA_SCREENSHOT_DIR=Z:$(abspath $(BUILD))/windows-screenshots \
	  tests/win32/with-wine.sh wine $(BUILD)/windows/tests/gui_smoke_tests.exe \
	  --gtest_filter='*RendersBothWindows*'
	for f in $(BUILD)/windows-screenshots/*.bmp; do convert "$$f" "$${f%.bmp}.png" && rm "$$f"; done
	@ls $(BUILD)/windows-screenshots/*.png

# Renders the main window and the About window to PNG in $(BUILD)/screenshots.
screenshots: build
	QT_QPA_PLATFORM=offscreen VELMORA_SCREENSHOT_DIR=$(abspath $(BUILD))/screenshots \
	  $(BUILD)/tests/gui_tests --gtest_filter='*RendersBothWindowsToPng*'
	@ls $(BUILD)/screenshots/*.png

install: build
	cmake --install $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(WINDOWS_BUILD) dist
