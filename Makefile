# Thin wrapper over the CMake presets.
.PHONY: all build demo test test-asan clean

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

clean:
	rm -rf build
