# The two commands of the README, and what they need.
#   make demo   plays examples/tones.link on the virtual drive, with sound
#   make test   builds host and win32 and runs every test
#   make sanitize  the host tests under ASan and UBSan (not the wine and soak labels)
#   make bench  the timings: one table of figures against references (tests/bench/run.py)
#   make fuzz   runs each libFuzzer target for FUZZ_SECONDS (clang, fuzz preset)
#   make valgrind  runs the host unit and scenario programs under memcheck
#   make soak   the long whole-program soak runs (label soak, not in make test)
#   make dist   the release package for Windows users: dist/ostrine-pelavo-<version>-win32.zip
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BENCH_RUNS ?= 5
FUZZ_SECONDS ?= 60

.PHONY: deps build-host build-win32 test demo sanitize bench fuzz valgrind soak dist clean

deps:
	@scripts/install-deps.sh

build-host: deps
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)

# The release zip's example disc is made with the host build's discgen.
build-win32: deps build-host
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

test: build-host build-win32
	ctest --preset host -j $(JOBS) -LE soak

sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The Wine figures need the win32 build; the rest is the bench preset's.
bench: build-win32
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	python3 tests/bench/run.py --runs $(BENCH_RUNS)

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_memory fuzz_file fuzz_differential fuzz_scanner fuzz_image
	tests/fuzz/run.sh $(FUZZ_SECONDS) build/fuzz

soak: build-host build-win32
	ctest --preset host -L soak

valgrind: build-host
	scripts/valgrind.sh build/host

# The win32 build packs the zip; CONTENTS.txt beside it lists what it holds.
dist: build-win32
	rm -rf dist && mkdir -p dist
	cp build/win32/package/ostrine-pelavo-*-win32.zip build/win32/package/CONTENTS.txt dist/
	@echo "dist/$$(cd dist && ls *.zip)"

demo: build-host build-win32
	@scripts/demo.sh

clean:
	rm -rf build
