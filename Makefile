# Thin wrapper over CMake: make plasma | trails | test | check-slow | bench | deps | web | web-serve
BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build plasma trails test check-slow bench docs install uninstall clean web web-serve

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

# The page (both effects in the browser) in $(BUILD)/web, built with Debian's emscripten.
# Its JavaScript optimiser finds Debian's acorn only through NODE_PATH.
web:
	@scripts/deps.sh web
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(BUILD)/web-build -DCMAKE_BUILD_TYPE=Release \
		-DWEB_OUTPUT=$(abspath $(BUILD))/web >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(BUILD)/web-build -j $(JOBS)

# Serves the page on 127.0.0.1 and prints its address.
web-serve: web
	node scripts/web_serve.js $(BUILD)/web $(or $(PORT),8000)

# Every test on the release build (the page's in the browser too), then the unit tests again under the sanitizers.
test:
	@scripts/deps.sh test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@$(MAKE) --no-print-directory web BUILD=$(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS) --target unit_tests
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS) -L unit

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
