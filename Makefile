# The two commands of the README, and what they need.
#   make demo   plays examples/ on the virtual drive
#   make test   builds host and win32 and runs every test
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: deps build-host build-win32 test demo sanitize bench fuzz clean

deps:
	@scripts/install-deps.sh

build-host: deps
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)

build-win32: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

test: build-host build-win32
	ctest --preset host -j $(JOBS)

sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

demo: build-host build-win32
	@scripts/demo.sh

clean:
	rm -rf build
