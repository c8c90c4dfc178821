# The two commands of the README:
#   make run ARGS="..."   install what is missing, build, run kestrix with ARGS
#   make test             install what is missing, build, run every test
#   make demo             export a sample account from the fake service
# Both wrap the CMake presets in CMakePresets.json.

ARGS ?=
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all deps build build-dev run test demo install clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --parallel $(JOBS)

build-dev: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev --parallel $(JOBS)

run: build
	@./build/release/src/kestrix $(ARGS)

test: build-dev
	@ctest --preset dev --parallel $(JOBS)

demo: build
	@/usr/bin/python3 demo/run_demo.py --binary build/release/src/kestrix --output demo-export

install: build
	@cmake --install build/release --prefix "$(PREFIX)"

clean:
	@rm -rf build
