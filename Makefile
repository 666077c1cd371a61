# The two commands of the README, and the pieces they are made of.
#   make demo     install missing packages, build, render the demo signal
#                 through the plug-in with three settings (the harmonizer in
#                 both syntheses) into out/
#   make test     install missing packages, check the format and the include
#                 edges between folders, build with warnings as errors, run
#                 every test (also under the address/undefined sanitizers,
#                 and the threading tests under the thread sanitizer), then
#                 cross-build corvane.dll and run its tests under Wine
#   make format   apply the house style (.clang-format) to every tracked source
#   make install  copy corvane.so to ~/.vst (or $VST_PATH)
#   make windows  cross-build corvane.dll for 32-bit and 64-bit Windows

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
WINDOWS_BUILD ?= build-windows
WINDOWS_TARGETS = i686-w64-mingw32 x86_64-w64-mingw32
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# The tracked C and C++ sources, for the format targets.
SOURCES     = git ls-files -z '*.c' '*.cpp' '*.h'

.PHONY: all deps build demo test check-format check-layers test-release test-asan test-tsan test-windows bench format install clean windows windows-deps

all: build

deps:
	@sh scripts/install-deps.sh

# Warnings are errors only where we choose it: in the test targets.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_STRICT=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/corvane-host demo out

test: check-format check-layers test-release test-asan test-tsan test-windows

check-format: deps
	$(SOURCES) | xargs -0 clang-format --dry-run -Werror

check-layers:
	sh scripts/check-layers.sh

test-release: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_STRICT=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCORVANE_STRICT=ON -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_STRICT=ON -DCORVANE_TSAN=ON -DCORVANE_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -L threads

# The libraries that the Windows builds link, built once from Debian's
# source packages into $(WINDOWS_BUILD)/deps.
windows-deps: deps
	JOBS=$(JOBS) sh scripts/build-windows-deps.sh $(WINDOWS_BUILD)/deps

# $(WINDOWS_BUILD)/<target>/corvane.dll for each target, with the test
# programs beside it; ctest runs them under Wine.
windows: windows-deps
	@for target in $(WINDOWS_TARGETS); do \
	    cmake -S . -B $(WINDOWS_BUILD)/$$target -DCMAKE_TOOLCHAIN_FILE=cmake/$$target.cmake \
	        -DCORVANE_WINDOWS_DEPS=$(CURDIR)/$(WINDOWS_BUILD)/deps/$$target \
	        -DCORVANE_LINUX_REFERENCE=$(CURDIR)/$(WINDOWS_BUILD)/linux-reference \
	        -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
	        -DCMAKE_BUILD_TYPE=Release -DCORVANE_STRICT=ON $(CMAKE_ARGS) && \
	    cmake --build $(WINDOWS_BUILD)/$$target -j $(JOBS) || exit 1; \
	done

# Wine keeps its prefix in the build folder and runs on a private Xvfb (the
# window tests move its pointer), never on the user's own display. One
# wineserver serves the whole run and ends with it, pass or fail; Wine's
# services start before the tests, so that no test's output stays open in
# them. The Linux plug-in writes the reference that the Windows builds
# compare with.
test-windows: deps
	@if ! command -v i686-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null || \
	    ! command -v xvfb-run >/dev/null; then \
	    echo "Windows tests skipped: they need mingw-w64, Wine and Xvfb (scripts/install-deps.sh installs them)"; \
	    exit 0; \
	fi; \
	set -e; \
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_STRICT=ON $(CMAKE_ARGS) >/dev/null; \
	cmake --build $(BUILD) -j $(JOBS) --target plugin_probe; \
	mkdir -p $(WINDOWS_BUILD)/linux-reference; \
	$(BUILD)/tests/effect/plugin_probe write $(WINDOWS_BUILD)/linux-reference; \
	$(MAKE) --no-print-directory windows; \
	export WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD)/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="; \
	xvfb-run -a -s "-screen 0 1024x768x24" sh -c ' \
	    wineserver -p; wineboot </dev/null >/dev/null 2>&1; status=0; \
	    for target in $(WINDOWS_TARGETS); do \
	        ctest --test-dir $(WINDOWS_BUILD)/$$target --output-on-failure -j $(JOBS) || status=1; \
	    done; \
	    wineserver -k || true; exit $$status'

bench: build
	@for b in $(BUILD)/bench/*/*_bench; do [ -x "$$b" ] && "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

format:
	$(SOURCES) | xargs -0 clang-format -i

install: build
	@dest="$${VST_PATH:-$$HOME/.vst}"; dest="$${dest%%:*}"; mkdir -p "$$dest" && cp $(BUILD)/corvane.so "$$dest/" && echo "Installed corvane.so in $$dest"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) out
	@# The Windows libraries in $(WINDOWS_BUILD)/deps take minutes to build: kept.
	rm -rf $(addprefix $(WINDOWS_BUILD)/,$(WINDOWS_TARGETS))
