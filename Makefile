# make run    install what building and running need, build, open the window
# make test   install what is missing (the test toolchain too), build, run
#             every test (also for arm64 under qemu, and sanitized), then
#             each fuzz target for 30 s
# make bench  run the benchmarks
# make package        build the Debian package, build-package/fluxel_<version>_<arch>.deb
# make package-check  as root on a throwaway machine: install it, check it, remove it

BUILD := build
PACKAGE_BUILD := build-package
SANITIZE_BUILD := build-sanitize
ARM64_BUILD := build-arm64
# clang++ for the sanitized build: it alone has libFuzzer, so the one build
# serves the fuzz targets too, and it compiles that build in two thirds of
# GCC's time. Version 16, as 14's leak checker crashes scanning the threads
# of a process that loaded FFmpeg.
SANITIZE_CXX := clang++-16
JOBS := $(shell nproc)
# Ninja compiles a library's users while the library is still compiling;
# build folders made earlier keep their generator.
export CMAKE_GENERATOR := Ninja

.PHONY: all deps build run test test-arm64 configure-sanitized test-sanitized test-fuzz bench package package-check clean

all: build

deps:
	@./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

# Needs no test toolchain: a new build folder is configured without the
# tests, one a make test configured keeps them.
run:
	@./scripts/install-deps --run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)
	cmake --build $(BUILD) -j $(JOBS) --target fluxel
	$(BUILD)/app/fluxel


test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-arm64
	$(MAKE) test-sanitized
	$(MAKE) test-fuzz

# fluxel-render and the core and file tests for 64-bit ARM, cross-compiled
# and run under qemu-user; then a table of pictures from both builds,
# compared byte for byte.
test-arm64: build
	cmake -S . -B $(ARM64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
		-DFLUXEL_COMMAND_LINE_ONLY=ON
	cmake --build $(ARM64_BUILD) -j $(JOBS)
	ctest --test-dir $(ARM64_BUILD) --output-on-failure -j $(JOBS)
	./tests/arm64/same_bytes.sh $(CURDIR)/$(BUILD)/tools/fluxel-render $(CURDIR)/$(ARM64_BUILD)/tools/fluxel-render

configure-sanitized: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DFLUXEL_SANITIZE=ON -DFLUXEL_BENCHMARKS=OFF

# The leak check leaves alone what other projects' libraries keep at exit.
# It does not follow __tls_get_addr: clang 16's runtime takes a block of a
# module's thread-local storage that lies 16 bytes into a page for one with
# glibc 2.19's header, and its leak check then dies reading the bounds it
# finds there ("Tracer caught signal 11"), as often as a build's layout puts
# FFmpeg's blocks there.
test-sanitized: configure-sanitized
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/leaks.supp:print_suppressions=0:intercept_tls_get_addr=0 \
		ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Builds only the fuzz targets where the sanitized build is not yet made.
test-fuzz: configure-sanitized
	./tests/fuzz/run $(SANITIZE_BUILD)

# The Debian package, $(PACKAGE_BUILD)/fluxel_<version>_<arch>.deb, built
# without the tests, so with the build dependencies alone; make test builds
# and checks one of its own (tests/package).
package:
	./scripts/install-deps --build
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

# For root on a throwaway machine: installs the package with apt-get, runs
# and finds everything it brings, then removes it and checks nothing is left.
package-check: package build
	./tests/package/package_check.sh $(PACKAGE_BUILD) $(BUILD)

bench: build
	$(BUILD)/bench/fluxel_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	$(BUILD)/bench/fluxel_window_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	$(BUILD)/bench/fluxel_video_bench
	./bench/rotation_cpu.sh $(BUILD)/app/fluxel
	./bench/wayland_rotation_cpu.sh $(BUILD)/app/fluxel
	./bench/saver_cpu.sh $(BUILD)/tools/saver/fluxel-saver
	./bench/saver_wayland_cpu.sh $(BUILD)/tools/saver/fluxel-saver

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(PACKAGE_BUILD) $(ARM64_BUILD)
