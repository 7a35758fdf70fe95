# Thin wrapper over CMake: make plasma | trails | test | check-slow | bench | deps
BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build plasma trails test check-slow bench docs install uninstall clean

all: build

deps:
	@scripts/deps.sh build

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Builds just the one program, then runs it.
plasma trails: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $@
	./$(BUILD)/$@ $(ARGS)

# Every test on the release build, then the unit tests again under the sanitizers, then the
# unit tests and whole runs on the software extended type against this x87 build.
test:
	@scripts/deps.sh test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS) --target unit_tests soft_sine_tests
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS) -L unit
	@cmake -S . -B $(BUILD)-soft -DCMAKE_BUILD_TYPE=Release -DEXTENDED=soft -DX87_REFERENCE_BUILD=$(abspath $(BUILD)) >/dev/null
	@cmake --build $(BUILD)-soft -j $(JOBS) --target unit_tests soft_sine_tests trails_whole_run
	cd $(BUILD)-soft && ctest --output-on-failure -j $(JOBS) -L 'unit|x87'

# Trails' fast path against the extended one, 200 million iterations per seed, and the software
# extended type's operations, sine and cosine on 10 million cases each (minutes; not in CI).
check-slow:
	@scripts/deps.sh test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	JOBS=$(JOBS) tests/whole_run.sh $(BUILD) 200000000 10000000 1 2026 4000000000
	SOFT_EXTENDED_CASES=10000000 $(BUILD)/tests/unit_tests --gtest_filter='SoftExtended.*:AgainstTheX87.*'
	SOFT_EXTENDED_CASES=10000000 $(BUILD)/tests/soft_sine_tests

bench:
	@scripts/deps.sh bench
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	bench/run.sh $(BUILD)

# The README's moving pictures, made by the programs' own --record. The plasma one is one
# seamless cycle: the dark lead-in before the first palette is cut off.
docs: build
	@scripts/deps.sh docs
	./$(BUILD)/plasma --display=none --steps=129 --record=$(BUILD)/plasma-lead-in.gif >/dev/null
	gifsicle $(BUILD)/plasma-lead-in.gif --delete '#0' -o docs/plasma.gif
	./$(BUILD)/trails --display=none --seed=99 --steps=10001 --record=docs/trails.gif >/dev/null
	./$(BUILD)/plasma --display=none --steps=40 --screenshot=docs/plasma.png >/dev/null
	./$(BUILD)/trails --display=none --seed=99 --steps=10001 --screenshot=docs/trails.png >/dev/null

# Installs the programs and their manual pages under $(DESTDIR)$(PREFIX); the list of
# what was installed is kept so that uninstall removes exactly that.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt > $(BUILD)/installed.txt

uninstall:
	@test -f $(BUILD)/installed.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	xargs -d '\n' rm -f -- < $(BUILD)/installed.txt
	rm -f $(BUILD)/installed.txt

clean:
	rm -rf $(BUILD)
