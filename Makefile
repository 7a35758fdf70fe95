# Thin wrapper over CMake: make plasma | trails | test | check-slow | bench | deps
BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps build plasma trails test check-slow bench clean

all: build

deps:
	@scripts/deps.sh build

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

plasma trails: build
	./$(BUILD)/$@ $(ARGS)

test:
	@scripts/deps.sh test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Trails' fast path against the extended one, 200 million iterations per seed (minutes; not in CI).
check-slow:
	@scripts/deps.sh test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	JOBS=$(JOBS) tests/whole_run.sh $(BUILD) 200000000 10000000 1 2026 4000000000

bench:
	@scripts/deps.sh bench
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
