# Thin wrapper over the CMake presets.
.PHONY: all build demo test test-asan test-tsan test-plain test-memcheck fuzz fuzz-seeds windows bench-build bench bench-peers clean demo-octave octave-pkg dist

all: build

build:
	cmake --preset dev
	cmake --build --preset dev

# The demo and the Octave package build their own targets only: neither needs GoogleTest.
demo:
	cmake --preset dev
	cmake --build --preset dev --target zq_demo
	./build/dev/examples/zq_demo

# The suites need GoogleTest: with ZQ_REQUIRE_GTEST=1 the configure step fails without it.
test test-asan test-tsan test-plain test-memcheck: export ZQ_REQUIRE_GTEST = 1

test: build
	ctest --preset dev

test-asan:
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# The suites under ThreadSanitizer (build/tsan): the kernels' and the thread layer's own, and the
# host suites and conformance table, whose large calls run on several threads.
test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

# The suites on the standard C++ path of simd/simd.h, the one a compiler without GNU extensions
# takes (build/plain).
test-plain:
	cmake --preset plain
	cmake --build --preset plain
	ctest --preset plain

# The MEX files for 64-bit and 32-bit Windows, in build/windows64/mex and build/windows32/mex.
windows:
	cmake --preset windows64
	cmake --build --preset windows64
	cmake --preset windows32
	cmake --build --preset windows32

# One archive per platform to hand out (cmake/modules/ZqDist.cmake): the MEX files, stripped, with the
# user folder, each in its tree's dist/ folder.
dist:
	cmake --preset dev
	cmake --build --preset dev --target zq_dist
	cmake --preset windows64
	cmake --build --preset windows64 --target zq_dist
	cmake --preset windows32
	cmake --build --preset windows32 --target zq_dist
	@ls build/dev/dist/zq-* build/windows64/dist/zq-* build/windows32/dist/zq-*

# The suites under valgrind memcheck, errors fatal (see tests/memcheck.sh for what is left out).
test-memcheck: build
	tests/memcheck.sh build/dev

# Each fuzz target for FUZZ_SECONDS (clang with libFuzzer; see fuzz/run.sh).
FUZZ_SECONDS ?= 30
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# The seed corpus (fuzz/corpus/) written again from each fuzz target's table of seeds.
fuzz-seeds: build
	cmake --build --preset dev --target zq_fuzz_seeds

# Benchmarks, never part of the tests: the table of ratios of one run, and the peers beside it.
bench-build:
	cmake --preset bench
	cmake --build --preset bench

bench: bench-build
	./build/bench/bench/zq_bench $(BENCH_ARGS)

# The bench tree holds both Octave builds too: build/bench/octave (.mex) and octave-native (.oct).
bench-peers: bench-build
	/usr/bin/python3 bench/peers.py ./build/bench/bench/zq_bench build/bench/octave build/bench/octave-native $(PEERS_ARGS)

clean:
	rm -rf build

# GNU Octave: the demo in MATLAB language on the Octave build, and the package archive.
demo-octave:
	cmake --preset dev
	cmake --build --preset dev --target zq_octave
	octave-cli --norc --no-history --quiet --eval "addpath('build/dev/octave'); zq_demo"

octave-pkg:
	cmake --preset dev
	cmake --build --preset dev --target zq_octave_pkg
	@ls build/dev/zq-*.tar.gz
