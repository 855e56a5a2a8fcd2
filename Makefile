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

# A build prints a few progress lines; its whole output goes to build/<preset>.log.
build-host: deps
	@scripts/build-progress.py host $(JOBS)

# The release zip's example disc is made with the host build's discgen.
build-win32: deps build-host
	@scripts/build-progress.py win32 $(JOBS)

# Every test but the soak (the host preset leaves it out), a short line each.
test: build-host build-win32
	@scripts/test-progress.py build/host/test.log --preset host -j $(JOBS)

sanitize: deps
	@scripts/build-progress.py sanitize $(JOBS)
	@scripts/test-progress.py build/sanitize/test.log --preset sanitize -j $(JOBS)

# The Wine figures need the win32 build; the rest is the bench preset's.
bench: build-win32
	@scripts/build-progress.py bench $(JOBS)
	python3 tests/bench/run.py --runs $(BENCH_RUNS)

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_memory fuzz_file fuzz_differential fuzz_scanner fuzz_image
	tests/fuzz/run.sh $(FUZZ_SECONDS) build/fuzz

soak: build-host build-win32
	@scripts/test-progress.py build/host/soak.log --preset soak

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
