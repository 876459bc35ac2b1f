# Thin wrapper over CMake: `make run` and `make test` are all a newcomer needs.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test clean web

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/travik examples/arrows/words.txt examples/arrows/l_turn.txt -v

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# The web page: builds the WebAssembly into web/dist/ and serves web/ on
# http://127.0.0.1:8000/ (another port: make web WEB_PORT=8080).
web:
	bash web/build.sh
	node web/serve.js $${WEB_PORT:-8000}
