# The two commands of the README:
#   make run ARGS="..."   install what building and running need, build, run kestrix with ARGS
#   make test             install that and every test tool, build, run every test
# Other targets:
#   make demo             export a sample account from the fake service
#   make install          install the program, its template, man page and completions under PREFIX
#   make deb              build a Debian package of the same in build/release
# All wrap the CMake presets in CMakePresets.json.

ARGS ?=
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all deps deps-test build build-dev run test demo install deb clean

all: build

deps:
	@scripts/install-deps

deps-test:
	@scripts/install-deps --test

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --parallel $(JOBS)

build-dev: deps-test
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev --parallel $(JOBS)

run: build
	@./build/release/src/kestrix $(ARGS)

test: build-dev
	@ctest --preset dev --parallel $(JOBS)

demo: build
	@scripts/install-deps --demo
	@/usr/bin/python3 demo/run_demo.py --binary build/release/src/kestrix --output demo-export

install: build
	@cmake --install build/release --prefix "$(PREFIX)"

deb: build
	@scripts/install-deps --deb
	@cd build/release && cpack -G DEB

clean:
	@rm -rf build
