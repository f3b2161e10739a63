# make test: deps, sanitizer build, every test.  make run: the handset on a device root under build/.
# make bench: optimised build and the benchmarks. make fuzz: clang build of the libFuzzer
# targets, each run for FUZZ_SECONDS.
JOBS ?= $(shell nproc)
BUILD_TEST := build/test
BUILD_RUN := build/run
BUILD_BENCH := build/bench
BUILD_FUZZ := build/fuzz
FUZZ_SECONDS ?= 20

.PHONY: all test run bench fuzz deps clean

all: run-build

deps:
	@scripts/deps

test: deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVREL_SANITIZE=ON >/dev/null
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 300

run-build: deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_RUN) -j $(JOBS)

run: run-build
	scripts/run $(BUILD_RUN)

bench: deps
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVREL_BENCH=ON >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	scripts/bench $(BUILD_BENCH)

fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DMIVREL_SANITIZE=ON -DMIVREL_FUZZ=ON >/dev/null
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzzers mivrel-rc
	scripts/fuzz $(BUILD_FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf build
