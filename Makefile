# Thin wrapper over the CMake presets.
.PHONY: all build demo test test-asan bench-build bench bench-peers clean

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

# Benchmarks, never part of the tests: the table of ratios of one run, and the peers beside it.
bench-build:
	cmake --preset bench
	cmake --build --preset bench

bench: bench-build
	./build/bench/bench/zq_bench $(BENCH_ARGS)

bench-peers: bench-build
	/usr/bin/python3 bench/peers.py ./build/bench/bench/zq_bench

clean:
	rm -rf build
