# Thin wrapper over the CMake presets.
.PHONY: all build demo test test-asan test-memcheck fuzz clean

all: build

build:
	cmake --preset dev
	cmake --build --preset dev

demo: build
	./build/dev/examples/zq_demo

test: build
	ctest --preset dev

test-asan:
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# The suites under valgrind memcheck, errors fatal (see tests/memcheck.sh for what is left out).
test-memcheck: build
	tests/memcheck.sh build/dev

# Each fuzz target for FUZZ_SECONDS (clang with libFuzzer; see fuzz/run.sh).
FUZZ_SECONDS ?= 30
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
