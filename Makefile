# make run    install what is missing, build, open the window
# make test   install what is missing, build, run every test (also sanitized),
#             then each fuzz target for 30 s
# make bench  run the benchmarks

BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
JOBS := $(shell nproc)

.PHONY: all deps build run test test-sanitized test-fuzz bench clean

all: build

deps:
	@./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/fluxel


test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitized
	$(MAKE) test-fuzz

test-sanitized: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLUXEL_SANITIZE=ON -DFLUXEL_BENCHMARKS=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Skipped, with a note, where clang++ is missing.
test-fuzz: deps
	./tests/fuzz/run $(FUZZ_BUILD)

bench: build
	$(BUILD)/bench/fluxel_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	$(BUILD)/bench/fluxel_window_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
