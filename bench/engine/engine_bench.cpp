// Seconds of audio per CPU second of processReplacing through the plug-in's
// record, in both syntheses (on white noise and on a harmonic tone), next to
// the floor: per hop the two 2048-point transforms and one double-precision
// cosine and sine for each of the 1025 bins (with the engine's plans, and
// with plans chosen by timing). Also the time to create instances and the
// memory of one engine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/pitch_engine.h"
#include "engine/shared_transforms.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/plugin_host.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kSecond = 44100;

std::vector<float> noise(size_t length) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(length);
    for (float& v : x)
        v = uniform(generator);
    return x;
}

// A steady harmonic tone: 220 Hz and its first 8 harmonics at 1/n. Its
// spectrum has a few wide peaks where noise has hundreds of narrow ones.
std::vector<float> harmonicTone(size_t length) {
    std::vector<float> x(length);
    for (size_t i = 0; i < length; ++i) {
        double sample = 0.0;
        for (int h = 1; h <= 8; ++h)
            sample += 0.25 / h * std::sin(2.0 * 3.141592653589793 * 220.0 * h * static_cast<double>(i) / kRate);
        x[i] = static_cast<float>(sample);
    }
    return x;
}

// Normalised value of a whole-semitone shift with the discrete switch on.
float shiftValue(int semitones) { return (static_cast<float>(semitones) + 12.5f) / 24.0f; }

testhost::RecordingHost& host() {
    static testhost::RecordingHost recording;
    return recording;
}

// Chooses the synthesis as a host restoring a project does: through the
// program chunk (the mode is its last 32-bit field).
void setMode(testhost::Instance& instance, uint8_t mode) {
    void* data = nullptr;
    const intptr_t size = instance.dispatch(effGetChunk, 0, 0, &data);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    chunk[88] = mode;
    instance.dispatch(effSetChunk, 0, size, chunk.data());
}

void runProcessReplacing(benchmark::State& state, uint8_t mode, const std::vector<float>& input) {
    const auto block = static_cast<int32_t>(state.range(0));
    testhost::Instance instance(host());
    setMode(instance, mode);
    instance.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    instance.dispatch(effSetBlockSize, 0, block);
    instance.dispatch(effMainsChanged, 0, 1);
    const int shifts[4] = {7, -5, 12, -3};
    for (int tap = 0; tap < 4; ++tap)
        instance.setParameter(tap, shiftValue(shifts[tap]));
    std::vector<float> output(static_cast<size_t>(block));
    size_t position = 0;
    for (auto _ : state) {
        if (position + static_cast<size_t>(block) > input.size())
            position = 0;
        instance.process(input.data() + position, output.data(), block);
        benchmark::DoNotOptimize(output.data());
        position += static_cast<size_t>(block);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate, benchmark::Counter::kIsRate);
}
void ProcessReplacing(benchmark::State& state) { runProcessReplacing(state, 0, noise(kSecond)); }
BENCHMARK(ProcessReplacing)->ArgName("block")->Arg(64)->Arg(512)->Arg(4096);

// The same with the Clean synthesis: white noise is its dearest input (a
// peak every third bin or so).
void ProcessReplacingClean(benchmark::State& state) { runProcessReplacing(state, 1, noise(kSecond)); }
BENCHMARK(ProcessReplacingClean)->ArgName("block")->Arg(64)->Arg(512)->Arg(4096);

// Both syntheses on a harmonic tone.
void ProcessReplacingTone(benchmark::State& state) { runProcessReplacing(state, 0, harmonicTone(kSecond)); }
BENCHMARK(ProcessReplacingTone)->ArgName("block")->Arg(512);
void ProcessReplacingToneClean(benchmark::State& state) { runProcessReplacing(state, 1, harmonicTone(kSecond)); }
BENCHMARK(ProcessReplacingToneClean)->ArgName("block")->Arg(512);

// The engine alone, per instruction-set version of its frame stages.
void EngineStages(benchmark::State& state) {
    const auto set = static_cast<pitch::InstructionSet>(state.range(0));
    if (!pitch::supports(set)) {
        state.SkipWithError("this processor cannot run these stages");
        return;
    }
    auto engine = std::make_unique<PitchEngine>(set);
    TapSettings settings;
    const int32_t limits[4] = {1200, 4500, 11000, 20000};
    for (int n = 0; n < 4; ++n) {
        settings.volumes[n].store(1.0f);
        settings.bandLimits[n].store(limits[n]);
    }
    const float factors[4] = {static_cast<float>(std::pow(2.0, 7 / 12.0)), static_cast<float>(std::pow(2.0, -5 / 12.0)),
                              2.0f, static_cast<float>(std::pow(2.0, -3 / 12.0))};
    const std::vector<float> input = noise(kSecond);
    std::vector<float> output(512);
    size_t position = 0;
    for (auto _ : state) {
        if (position + 512 > input.size())
            position = 0;
        engine->spectralPitchShift(input.data() + position, output.data(), 512, factors, settings);
        benchmark::DoNotOptimize(output.data());
        position += 512;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 512 / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(EngineStages)->ArgName("set")->Arg(0)->Arg(1)->Arg(2);

// The floor: what any engine of this design must do per hop, with the
// engine's plans.
void runFloor(benchmark::State& state, fftwf_plan forwardPlan, fftwf_plan backwardPlan) {
    auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * pitch::frameSize));
    const std::vector<float> input = noise(pitch::frameSize);
    std::vector<float> phases(pitch::binCount);
    for (int32_t k = 0; k < pitch::binCount; ++k)
        phases[k] = static_cast<float>(k % 7) * 0.9f - 2.7f;
    for (auto _ : state) {
        for (int32_t j = 0; j < pitch::frameSize; ++j) {
            buffer[j][0] = input[j];
            buffer[j][1] = 0.0f;
        }
        fftwf_execute_dft(forwardPlan, buffer, buffer);
        for (int32_t k = 0; k < pitch::binCount; ++k) {
            const double phase = phases[k] + buffer[k][1] * 1e-9f;
            buffer[k][0] = static_cast<float>(std::cos(phase));
            buffer[k][1] = static_cast<float>(std::sin(phase));
        }
        fftwf_execute_dft(backwardPlan, buffer, buffer);
        benchmark::DoNotOptimize(buffer);
    }
    fftwf_free(buffer);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * pitch::hopSize / kRate,
                                                      benchmark::Counter::kIsRate);
}
void Floor(benchmark::State& state) {
    const pitch::SharedTransforms* plans = pitch::SharedTransforms::acquire();
    runFloor(state, plans->forwardPlan, plans->backwardPlan);
}
BENCHMARK(Floor);

// The floor with plans chosen by timing candidates, as the engine once made
// them: the price of plans that are the same in every process is the
// difference to Floor.
void FloorMeasuredPlans(benchmark::State& state) {
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan backwardPlan = nullptr;
    {
        std::lock_guard<std::mutex> lock(pitch::SharedTransforms::plannerMutex());
        auto* scratch = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * pitch::frameSize));
        constexpr unsigned flags = FFTW_MEASURE | FFTW_NO_BUFFERING;
        forwardPlan = fftwf_plan_dft_1d(pitch::frameSize, scratch, scratch, FFTW_FORWARD, flags);
        backwardPlan = fftwf_plan_dft_1d(pitch::frameSize, scratch, scratch, FFTW_BACKWARD, flags);
        fftwf_free(scratch);
    }
    runFloor(state, forwardPlan, backwardPlan);
    std::lock_guard<std::mutex> lock(pitch::SharedTransforms::plannerMutex());
    fftwf_destroy_plan(forwardPlan);
    fftwf_destroy_plan(backwardPlan);
}
BENCHMARK(FloorMeasuredPlans);

// A later instance: the plans exist already.
void CreateInstance(benchmark::State& state) {
    for (auto _ : state) {
        testhost::Instance instance(host());
        benchmark::DoNotOptimize(instance.record());
    }
}
BENCHMARK(CreateInstance)->Unit(benchmark::kMicrosecond);

void CreateEngine(benchmark::State& state) {
    for (auto _ : state) {
        auto engine = std::make_unique<PitchEngine>();
        benchmark::DoNotOptimize(engine.get());
    }
}
BENCHMARK(CreateEngine)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The first instance in the process makes the FFT plans.
    const auto start = std::chrono::steady_clock::now();
    auto first = std::make_unique<testhost::Instance>(host());
    const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    first.reset();
    // A later engine (the shared tables exist already) allocates only itself.
    auto warm = std::make_unique<PitchEngine>();
    uint64_t engineHeap = 0;
    {
        const alloccount::Scope counting;
        auto engine = std::make_unique<PitchEngine>();
        engineHeap = counting.bytes();
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms", firstMs);
    benchmark::AddCustomContext("first_instance_with_plans", text);
    std::snprintf(text, sizeof text, "%zu bytes", sizeof(PitchEngine));
    benchmark::AddCustomContext("engine_state_per_instance", text);
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(engineHeap));
    benchmark::AddCustomContext("engine_heap_per_instance", text);
    std::snprintf(text, sizeof text, "%zu bytes of tables, plus the two plans", sizeof(pitch::SharedTransforms));
    benchmark::AddCustomContext("shared_tables_once_per_process", text);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
