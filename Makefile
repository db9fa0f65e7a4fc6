# The two commands a newcomer needs: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: all deps build test demo bench fuzz package clean

all: build

deps:
	@bash scripts/instala-dependencias.sh

$(BUILD)/CMakeCache.txt:
	cmake --preset default

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	bash scripts/roda-testes.sh $(BUILD)

demo: build
	bash scripts/demo.sh $(BUILD)

bench: build
	bash scripts/roda-benchmarks.sh $(BUILD)

package: build
	bash scripts/verifica-pacote.sh $(BUILD)

fuzz: deps
	cmake --preset fuzz && cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) build-fuzz build-asan build-debug
