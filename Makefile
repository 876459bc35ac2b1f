# Thin wrapper over CMake: `make run` and `make test` are all a newcomer needs.
# `make run` needs only a C++17 compiler and CMake; `make test` first installs
# what the tests lack (.ci/install-deps test), or says which command would.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all build run test accuracy clean web npm

all: build

# The two programs alone, without the tests' and benchmarks' libraries.
build:
	$(CONFIGURE) -DTRAVIK_BUILD_TESTS=OFF -DTRAVIK_BUILD_BENCHMARKS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target travik_program travik_gesture_program

run: build
	$(BUILD)/travik examples/arrows/words.txt examples/arrows/l_turn.txt -v

# In a random order, so that no test depends on another having run first.
test:
	.ci/install-deps test
	$(CONFIGURE) -DTRAVIK_BUILD_TESTS=ON -DTRAVIK_BUILD_BENCHMARKS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --schedule-random -j $(JOBS)

# Every table of docs/ACCURACY.md, from the bundled strokes.
accuracy: build
	JOBS=$(JOBS) docs/accuracy.sh $(BUILD)/travik-gesture data/unistroke/strokes.tsv

clean:
	rm -rf $(BUILD)

# The web page: builds the WebAssembly into web/dist/ and serves web/ on
# http://127.0.0.1:8000/ (another port: make web WEB_PORT=8080).
web:
	bash web/build.sh
	node web/serve.js $${WEB_PORT:-8000}

# The npm package: builds web/dist/travik/ and writes its `npm pack` tarball
# to $(BUILD)/ (travik-VERSION.tgz).
npm:
	bash web/build.sh
	mkdir -p $(BUILD)
	cd web/dist/travik && npm pack --silent --pack-destination "$(abspath $(BUILD))"
