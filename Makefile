# The two entry points: `make demo` starts the jukebox on its demo disk, `make test` runs every
# test (sanitizer, release and clang fuzz builds). Both install what is missing first; `./run demo` and
# `./run test` do the same on a machine that has no make yet.
.PHONY: demo test setup build debug release tsan fuzz bench format clean install

JOBS ?= $(shell nproc)
# The libFuzzer targets, one per tests/fuzz/*.cpp; make test runs each briefly, from its seeds in
# tests/fuzz/corpus/<target>/ if it has any (new inputs go to a scratch folder, not to the seeds).
FUZZ_TARGETS := $(basename $(notdir $(wildcard tests/fuzz/*.cpp)))
FUZZ_SECONDS ?= 10

setup:
	@tools/setup.sh

release: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

debug: setup
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

build: release

# The demo needs only the program and its font, not the tests and benchmarks, and installs only
# what those need (tools/setup.sh demo).
demo:
	@tools/setup.sh demo
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target qarvo qarvo_font
	@tools/make_demo_disk.sh build/demo
	./build/release/qarvo --drive A=build/demo/A --drive C=build/demo/C $(ARGS)

test: debug release
	ctest --preset debug
	ctest --preset release
	@$(MAKE) --no-print-directory tsan
	ctest --preset tsan
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  echo "fuzz $$t: up to 20000 inputs, at most $(FUZZ_SECONDS) s"; \
	  work=$$(mktemp -d); seeds=$$(test -d tests/fuzz/corpus/$$t && echo tests/fuzz/corpus/$$t); \
	  build/fuzz/$$t -runs=20000 -max_total_time=$(FUZZ_SECONDS) $$work $$seeds >/dev/null 2>&1 || \
	    { build/fuzz/$$t -runs=20000 -max_total_time=$(FUZZ_SECONDS) $$work $$seeds; rm -rf $$work; exit 1; }; \
	  rm -rf $$work; \
	done
	@cmake --build --preset fuzz -j $(JOBS) --target qarvo_timeline
	@echo "timeline of the clang build against tests/fixtures/timeline.digest"
	@build/fuzz/qarvo_timeline --expect tests/fixtures/timeline.digest >/dev/null

# The tests of the parts that run threads (sound pipeline, WAV file, live sound, pacer, live
# receiver) under ThreadSanitizer; the tsan test preset picks them.
tsan: setup
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)

fuzz: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# qarvo, its font, its manual page and the demo-disk tool (qarvo-demo-disk) under PREFIX.
PREFIX ?= /usr/local
install: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target qarvo_installed
	cmake --install build/release --prefix "$(PREFIX)"

bench: release
	./build/release/qarvo_bench

format:
	@find src board sim tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
