# The two commands of the README, and the pieces they are made of.
#   make demo     install missing packages, build, render the demo signal
#                 through the plug-in with three settings (the harmonizer in
#                 both syntheses) into out/
#   make test     install missing packages, check the format and the include
#                 edges between folders, build with warnings as errors, run
#                 every test (also under the address/undefined sanitizers,
#                 and the threading tests under the thread sanitizer), then
#                 a short run of each fuzz target
#   make fuzz     run each fuzz target longer (FUZZ_SECONDS each, default 600)
#   make format   apply the house style (.clang-format) to every tracked source
#   make install  copy corvane.so to ~/.vst (or $VST_PATH)

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# How long each fuzz target runs in `make fuzz`; `make test` runs each for a
# few seconds (CORVANE_FUZZ_SECONDS in fuzz/CMakeLists.txt).
FUZZ_SECONDS ?= 600
FUZZ_TARGETS = dispatcher chunk parameter process
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# The tracked C and C++ sources, for the format targets.
SOURCES     = git ls-files -z '*.c' '*.cpp' '*.h'

.PHONY: all deps build demo test check-format check-layers test-release test-asan test-tsan test-fuzz fuzz fuzz-build bench format install clean

all: build

deps:
	@sh scripts/install-deps.sh

# Warnings are errors only where we choose it: in the test targets.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_STRICT=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/corvane-host demo out

test: check-format check-layers test-release test-asan test-tsan test-fuzz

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

# The fuzz targets need clang and its fuzzer runtime; they have a build folder
# of their own, instrumented throughout.
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_STRICT=ON -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# A short run of each target, every kept input replayed first.
test-fuzz: fuzz-build
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -L fuzz

# Long runs, one target after the other. New inputs collect in
# $(FUZZ_BUILD)/fuzz/found/<target>; an input that fails is written to
# $(FUZZ_BUILD)/fuzz/ and belongs, once mended, in fuzz/corpus/<target>.
fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/fuzz/found/$$t; \
	    echo "== $$t: $(FUZZ_SECONDS) s"; \
	    env -u DISPLAY $(FUZZ_BUILD)/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_BUILD)/fuzz/ $(FUZZ_BUILD)/fuzz/found/$$t fuzz/corpus/$$t || exit 1; \
	done

bench: build
	@for b in $(BUILD)/bench/*/*_bench; do [ -x "$$b" ] && "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

format:
	$(SOURCES) | xargs -0 clang-format -i

install: build
	@dest="$${VST_PATH:-$$HOME/.vst}"; dest="$${dest%%:*}"; mkdir -p "$$dest" && cp $(BUILD)/corvane.so "$$dest/" && echo "Installed corvane.so in $$dest"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) out
