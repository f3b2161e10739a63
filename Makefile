# make test: deps, sanitizer build, every test.  make run [APP=App.jad|App.jar]: the handset on a
# device root under build/, running the demo suite or the given one.
# make bench: optimised build and the benchmarks. make fuzz: clang build of the libFuzzer
# targets, each run for FUZZ_SECONDS. make tsan: ThreadSanitizer build of the test programs whose
# code is used from several threads at once (TSAN_TESTS, paths in the build folder), run whole.
JOBS ?= $(shell nproc)
BUILD_TEST := build/test
BUILD_RUN := build/run
BUILD_BENCH := build/bench
BUILD_FUZZ := build/fuzz
BUILD_TSAN := build/tsan
TSAN_TESTS ?= qzc/src/qzc_src_tests platform/radio/platform_radio_tests wbx/src/wbx_src_tests \
	wbx/mivrel_sock/wbx_mivrel_sock_tests platform/user/platform_user_tests
# The VM's collector tests (a full collection's crew of threads); the whole VM binary is too slow
# under TSAN (one program test alone takes minutes).
TSAN_VM_TESTS ?= platform/vm/platform_vm_tests
TSAN_VM_FILTER ?= *VmCollector*
FUZZ_SECONDS ?= 20

.PHONY: all test run bench fuzz tsan deps test-deps clean

all: run-build

deps:
	@scripts/deps

test-deps:
	@scripts/deps test

test: test-deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVREL_SANITIZE=ON >/dev/null
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 300

# make run builds only what it runs; APP=path/to/App.jad (or .jar) runs that suite instead of
# the demo.
run-build: deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_RUN) -j $(JOBS) --target run_programs

run: run-build
	scripts/run $(BUILD_RUN) $(APP)

bench: test-deps
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVREL_BENCH=ON >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	scripts/bench $(BUILD_BENCH)

fuzz: test-deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DMIVREL_SANITIZE=ON -DMIVREL_FUZZ=ON >/dev/null
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzzers mivrel-rc
	scripts/fuzz $(BUILD_FUZZ) $(FUZZ_SECONDS)

tsan: test-deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-fsanitize=thread \
		-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target $(notdir $(TSAN_TESTS)) $(notdir $(TSAN_VM_TESTS))
	for t in $(TSAN_TESTS); do \
		MIVREL_SOURCE_DIR=$(CURDIR) TSAN_OPTIONS=halt_on_error=1 $(BUILD_TSAN)/$$t || exit 1; \
	done
	MIVREL_SOURCE_DIR=$(CURDIR) TSAN_OPTIONS=halt_on_error=1 $(BUILD_TSAN)/$(TSAN_VM_TESTS) \
		--gtest_filter='$(TSAN_VM_FILTER)'

clean:
	rm -rf build
