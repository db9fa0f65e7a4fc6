# The two commands a newcomer needs: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: all deps build test demo bench fuzz fotos package clean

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

# Refreshes the window pictures in docs/ that the README shows, on an offscreen 1366×768 screen.
fotos: build
	KOLVANE_FOTOS=1 QT_QPA_PLATFORM=offscreen:configfile=$(CURDIR)/tests/support/tela-1366x768.json \
		ctest --test-dir $(BUILD) -R 'Tela|Telas|DiaDemo' --output-on-failure

bench: build
	bash scripts/roda-benchmarks.sh $(BUILD)

package: build
	bash scripts/verifica-pacote.sh $(BUILD)

fuzz: deps
	cmake --preset fuzz && cmake --build build-fuzz -j $(JOBS)
	bash scripts/roda-fuzz.sh build-fuzz

clean:
	rm -rf $(BUILD) build-fuzz build-asan build-debug
