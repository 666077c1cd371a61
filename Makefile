# The two commands of the README, and the pieces they are made of.
#   make demo     install missing packages, build, render the demo signal
#                 through the plug-in with three settings (the harmonizer in
#                 both syntheses) into out/
#   make test     install missing packages, check the format and the include
#                 edges between folders, build with warnings as errors, run
#                 every test (also under the address/undefined sanitizers,
#                 and the threading tests under the thread sanitizer), then
#                 cross-build corvane.dll and run its tests under Wine
#   make fuzz     run every fuzz target for FUZZ_SECONDS each (600 by
#                 default); make test runs them for FUZZ_SMOKE_SECONDS
#   make format   apply the house style (.clang-format) to every tracked source
#   make install  copy corvane.so to ~/.vst (or $VST_PATH)
#   make windows  cross-build corvane.dll for 32-bit and 64-bit Windows

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
WINDOWS_BUILD ?= build-windows
WINDOWS_TARGETS = i686-w64-mingw32 x86_64-w64-mingw32
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_SMOKE_SECONDS ?= 15
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# The tracked C and C++ sources, for the format targets.
SOURCES     = git ls-files -z '*.c' '*.cpp' '*.h'

.PHONY: all deps build demo test check-format check-layers test-release test-asan test-tsan test-fuzz fuzz fuzz-build run-fuzz test-windows bench format install clean windows windows-deps

all: build

deps:
	@sh scripts/install-deps.sh

# Warnings are errors only where we choose it: in the test targets.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_STRICT=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/corvane-host demo out

test: check-format check-layers test-release test-asan test-tsan test-fuzz test-windows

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

# The fuzz targets (fuzz/), built with clang and libFuzzer in a folder of
# their own. Each keeps its corpus in $(FUZZ_BUILD)/corpus/<target>, so
# later runs start from what earlier ones found; a finding stops the run
# with the input that caused it written beside the corpus.
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_STRICT=ON -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF $(CMAKE_ARGS)
	$(MAKE) --no-print-directory -C $(FUZZ_BUILD)/fuzz -j $(JOBS)

test-fuzz: fuzz-build
	@$(MAKE) --no-print-directory run-fuzz SECONDS=$(FUZZ_SMOKE_SECONDS)

fuzz: fuzz-build
	@$(MAKE) --no-print-directory run-fuzz SECONDS=$(FUZZ_SECONDS)

# The inputs kept in fuzz/corpus/<name> (those that once found a fault, and
# seeds) are replayed first and only read. No display: an editor open must
# answer 0 without one.
run-fuzz:
	@set -e; for f in $(FUZZ_BUILD)/fuzz/*_fuzz; do \
	    [ -x "$$f" ] || continue; name=$$(basename "$$f"); \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$name $(FUZZ_BUILD)/findings; \
	    kept=fuzz/corpus/$${name%_fuzz}; [ -d "$$kept" ] || kept=; \
	    echo "Fuzzing $$name for $(SECONDS) s"; \
	    env -u DISPLAY "$$f" -max_total_time=$(SECONDS) -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/findings/$$name- \
	        $(FUZZ_BUILD)/corpus/$$name $$kept 2>&1 | grep -E '^(stat::number_of_executed_units|stat::new_units_added|==|SUMMARY|fuzz check|.*runtime error)' || true; \
	    if ls $(FUZZ_BUILD)/findings/$$name-* >/dev/null 2>&1; then echo "$$name found a fault: see $(FUZZ_BUILD)/findings" >&2; exit 1; fi; \
	done

bench: build
	@for b in $(BUILD)/bench/*/*_bench; do [ -x "$$b" ] && "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

format:
	$(SOURCES) | xargs -0 clang-format -i

install: build
	@dest="$${VST_PATH:-$$HOME/.vst}"; dest="$${dest%%:*}"; mkdir -p "$$dest" && cp $(BUILD)/corvane.so "$$dest/" && echo "Installed corvane.so in $$dest"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) out
	@# The Windows libraries in $(WINDOWS_BUILD)/deps take minutes to build: kept.
	rm -rf $(addprefix $(WINDOWS_BUILD)/,$(WINDOWS_TARGETS))
