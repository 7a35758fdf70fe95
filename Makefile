# Thin wrapper over CMake: make plasma | trails | test | check-slow | windows | bench | docs | deb | install | web | web-serve
BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local
DESTDIR ?=

# Quiet: no directory lines from the nested makes, no "Built target" lines from CMake.
MAKEFLAGS += --no-print-directory
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TARGET_MESSAGES=OFF

.PHONY: all deps build plasma trails test check-slow test-konsole aarch64 windows bench docs deb install uninstall clean web web-serve

all: build

deps:
	@scripts/deps.sh build

build: deps
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Builds just the one program, then runs it.
plasma trails: deps
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $@
	@$(BUILD)/$@ $(ARGS)

# The page (both effects in the browser) in $(BUILD)/web, built with Debian's emscripten.
# Its JavaScript optimiser finds Debian's acorn only through NODE_PATH.
web:
	@scripts/deps.sh web
	@mkdir -p $(BUILD)
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(BUILD)/web-build -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TARGET_MESSAGES=OFF -DWEB_OUTPUT=$(abspath $(BUILD))/web >$(BUILD)/web-configure.log 2>&1 \
		|| { cat $(BUILD)/web-configure.log; false; }
	@NODE_PATH=/usr/share/nodejs cmake --build $(BUILD)/web-build -j $(JOBS)

# Serves the page on 127.0.0.1 (PORT, default 8000) and prints its address.
web-serve: web
	@node scripts/web_serve.js $(BUILD)/web $(or $(PORT),8000)

# Every test on the release build (the page's in headless Chromium too), then the unit tests
# and a window and a terminal run of the programs again under the sanitizers, then the unit
# tests and whole runs on the software extended type against this x87 build, natively and in
# the aarch64 cross build under qemu; the last line sums up the four runs.
test:
	@scripts/deps.sh test
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@$(MAKE) web BUILD=$(BUILD)
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DCMAKE_TARGET_MESSAGES=OFF >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS) --target unit_tests soft_sine_tests plasma trails xwindow
	@cmake -S . -B $(BUILD)-soft -DCMAKE_BUILD_TYPE=Release -DEXTENDED=soft -DX87_REFERENCE_BUILD=$(abspath $(BUILD)) \
	  -DCMAKE_TARGET_MESSAGES=OFF >/dev/null
	@cmake --build $(BUILD)-soft -j $(JOBS) --target unit_tests trails_whole_run
	@$(MAKE) aarch64
	@$(MAKE) windows
	@scripts/run_tests.sh $(JOBS) $(BUILD) '$(BUILD)-sanitize:unit|sanitize' '$(BUILD)-soft:unit|x87' '$(BUILD)-aarch64:unit|x87' \
	  '$(BUILD)-windows:windows'

# The real terminals' test with Konsole's row too (Konsole is not in the test list: see scripts/deps.sh).
test-konsole: build
	@scripts/deps.sh test && scripts/deps.sh konsole
	@cd $(BUILD) && ctest -R e2e_real_terminals --output-on-failure

# Trails' fast path against the extended one, 200 million iterations per seed, and the software
# extended type's operations, sine and cosine on 10 million cases each (minutes; not in CI).
check-slow:
	@scripts/deps.sh test
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	JOBS=$(JOBS) tests/whole_run.sh $(BUILD) 200000000 10000000 1 2026 4000000000
	SOFT_EXTENDED_CASES=10000000 $(BUILD)/tests/unit_tests --gtest_filter='SoftExtended.*:AgainstTheX87.*'
	SOFT_EXTENDED_CASES=10000000 $(BUILD)/tests/soft_sine_tests

# The cross build for 64-bit ARM Linux in $(BUILD)-aarch64/: headless and terminal displays, the
# software extended type; make test runs its tests under qemu-aarch64 against $(BUILD)/.
aarch64:
	@scripts/deps.sh aarch64
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target trails_whole_run
	@cmake -S . -B $(BUILD)-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TARGET_MESSAGES=OFF -DX87_REFERENCE_BUILD=$(abspath $(BUILD)) >/dev/null
	@cmake --build $(BUILD)-aarch64 -j $(JOBS) --target plasma trails unit_tests soft_sine_tests trails_whole_run

# The cross build for 64-bit Windows in $(BUILD)-windows/: plasma.exe, trails.exe and the
# screensavers plasma.scr, trails.scr, statically linked; make test runs its tests under Wine
# against $(BUILD)/.
windows:
	@scripts/deps.sh windows
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target plasma trails trails_whole_run
	@cmake -S . -B $(BUILD)-windows --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TARGET_MESSAGES=OFF -DX87_REFERENCE_BUILD=$(abspath $(BUILD)) >/dev/null
	@cmake --build $(BUILD)-windows -j $(JOBS)

bench:
	@scripts/deps.sh bench
	@$(MAKE) web BUILD=$(BUILD)
	@$(CONFIGURE) -DBUILD_BENCHMARKS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	bench/run.sh $(BUILD)

# The README's moving pictures, made by the programs' own --record, and the icons cut from
# their screenshots. The plasma one is one seamless cycle: the dark lead-in before the first
# palette is cut off.
docs: build
	@scripts/deps.sh docs
	$(BUILD)/plasma --display=none --steps=129 --record=$(BUILD)/plasma-lead-in.gif >/dev/null
	gifsicle $(BUILD)/plasma-lead-in.gif --delete '#0' -o docs/plasma.gif
	$(BUILD)/trails --display=none --seed=99 --steps=10001 --record=docs/trails.gif >/dev/null
	$(BUILD)/plasma --display=none --steps=40 --screenshot=docs/plasma.png >/dev/null
	$(BUILD)/trails --display=none --seed=99 --steps=10001 --screenshot=docs/trails.png >/dev/null
	scripts/make_icons.sh $(BUILD) desktop/icons

# The Debian package, built by dpkg-buildpackage from debian/ and checked by lintian, in
# $(BUILD)/deb (about a minute).
deb:
	@scripts/deps.sh deb
	@scripts/deb.sh $(BUILD) $(JOBS)

# Installs the programs, their manual pages and desktop files under $(DESTDIR)$(PREFIX); a manifest kept
# there lets uninstall remove exactly that, even after make clean.
install:
	@scripts/deps.sh build
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target plasma trails
	@DESTDIR="$(DESTDIR)" PREFIX="$(PREFIX)" scripts/install.sh install $(BUILD)

uninstall:
	@DESTDIR="$(DESTDIR)" PREFIX="$(PREFIX)" scripts/install.sh uninstall

clean:
	rm -rf $(BUILD)
