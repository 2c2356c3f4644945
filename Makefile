# The two entry points: `make demo` starts the jukebox on its demo disk, `make test` runs every
# test (sanitizer build and release build). Both install what is missing first.
.PHONY: demo test setup build debug release fuzz bench format clean

JOBS ?= $(shell nproc)

setup:
	@tools/setup.sh

release: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

debug: setup
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

build: release

demo: release
	@tools/make_demo_disk.sh build/demo
	./build/release/qarvo --drive A=build/demo/A --drive C=build/demo/C $(ARGS)

test: debug release
	ctest --preset debug
	ctest --preset release
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@for t in $$(find build/fuzz -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x | sort); do \
	  echo "$$t: 20000 runs"; $$t -runs=20000 >/dev/null 2>&1 || { $$t -runs=20000; exit 1; }; \
	done

fuzz: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

bench: release
	./build/release/qarvo_bench

format:
	@find src board sim tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
