# Thin wrapper over the CMake presets.
.PHONY: all build demo test test-asan fuzz clean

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

# Each fuzz target for FUZZ_SECONDS (clang with libFuzzer; see fuzz/run.sh).
FUZZ_SECONDS ?= 30
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
