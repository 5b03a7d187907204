# Velmora: build, run, test and benchmark on Debian 12. Every target first
# installs the Debian packages it needs that are missing (as root, or through
# sudo).
BUILD       ?= build
BENCH_BUILD ?= build-bench
CMAKE_FLAGS ?=
SUDO        := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

BUILD_PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev
TEST_PACKAGES  := libgtest-dev libgmock-dev libimage-exiftool-perl libjpeg-dev
RUN_PACKAGES   := libimage-exiftool-perl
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

.PHONY: all build run test bench format clean

all: build

build:
	$(call install_missing,$(BUILD_PACKAGES) $(TEST_PACKAGES))
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

run: build
	$(call install_missing,$(RUN_PACKAGES))
	@echo "The window comes with a later step; the processing core is built and tested (make test)."

bench:
	$(call install_missing,$(BUILD_PACKAGES) $(BENCH_PACKAGES))
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
	  -DVELMORA_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) --target velmora_bench
	$(BENCH_BUILD)/bench/velmora_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BENCH_BUILD)
