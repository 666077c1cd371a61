// The Clean synthesis through the built plug-in, chosen as a host chooses it
// (through the program chunk): shifted tones land on their pitch at their
// unshifted level with nothing else around them, the four bands move
// separately, a voice keeps its melody, a switch neither clicks nor
// allocates, and saved programs keep the mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/engine/signals.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/plugin_host.h"

using testhost::Instance;
using testhost::RecordingHost;

namespace {

// Samples between a sample entering the plug-in and it appearing in the output; every measurement
// skips at least this many.
constexpr size_t kLatency = 2048;
constexpr size_t kSettle = 22050;        // half a second for the engine to settle
constexpr size_t kMeasured = 2 * 44100;  // the steady stretch that is measured
constexpr int32_t kModeOffset = 88;      // the mode's place in a version 2 chunk

// Copies the bytes the plug-in hands back for effGetChunk, so the copy stays valid after later
// calls; a non-positive size or null pointer gives an empty vector.
std::vector<uint8_t> saveChunk(Instance& plugin) {
    void* data = nullptr;
    const intptr_t size = plugin.dispatch(effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

// Passes the whole vector's size, so a shortened or lengthened chunk is offered at exactly its new
// length; the result is the plug-in's answer, 1 when it accepts.
intptr_t loadChunk(Instance& plugin, std::vector<uint8_t> chunk) {
    return plugin.dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data());
}

// Writes little-endian, lowest byte first; a chunk too short for the field is left untouched,
// which is why setMode checks the size first.
void put32(std::vector<uint8_t>& chunk, size_t at, uint32_t value) {
    if (chunk.size() < at + 4)
        return;
    for (int i = 0; i < 4; ++i)
        chunk[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads little-endian, the inverse of put32: bytes 0x01 0x00 0x00 0x00 read back as 1.
uint32_t get32(const std::vector<uint8_t>& chunk, size_t at) {
    uint32_t value = 0xdeadu;  // what no field holds here: a chunk too short to have one
    if (chunk.size() < at + 4)
        return value;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(chunk[at + i]) << (8 * i);
    return value;
}

// Chooses the synthesis as a host restoring a project does: the plug-in's
// own chunk with the mode changed, handed back.
void setMode(Instance& plugin, uint32_t mode) {
    // An ASSERT failure in this helper returns only from the helper, so the calling test goes on
    // and its own checks report what follows.
    std::vector<uint8_t> chunk = saveChunk(plugin);
    ASSERT_EQ(chunk.size(), 92u) << "A saved program should be a version 2 chunk of 92 bytes.";
    put32(chunk, kModeOffset, mode);
    ASSERT_EQ(loadChunk(plugin, chunk), 1) << "The plug-in should take its own chunk with mode " << mode << ".";
}

// A chunk too short to reach the mode field gives 0xdead, which matches neither 0 nor 1.
uint32_t modeOf(Instance& plugin) { return get32(saveChunk(plugin), kModeOffset); }

// Normalised value of a whole-semitone shift (the discrete switch is on).
float shiftValue(int semitones) { return (static_cast<float>(semitones) + 12.5f) / 24.0f; }

// Sets the same shift on the four taps, 0 to 3, so a tone in any band moves by the same interval.
void setAllShifts(Instance& plugin, int semitones) {
    for (int32_t tap = 0; tap < 4; ++tap)
        plugin.setParameter(tap, shiftValue(semitones));
}

// Feeds the input in blocks of the given size, the last one shorter: 1000 samples in blocks of 512
// go as 512 then 488.
std::vector<float> run(Instance& plugin, const std::vector<float>& input, int32_t block = 512) {
    std::vector<float> output(input.size());
    for (size_t start = 0; start < input.size(); start += static_cast<size_t>(block)) {
        const auto n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), input.size() - start));
        plugin.process(input.data() + start, output.data() + start, n);
    }
    return output;
}

double decibels(double ratio) { return 20.0 * std::log10(ratio); }
double cents(double f, double target) { return 1200.0 * std::log2(f / target); }

// A sum of sines at the given frequencies and amplitudes.
std::vector<float> tones(const std::vector<double>& frequencies, const std::vector<double>& amplitudes, size_t length) {
    // Each partial is made with 0.7 * p as its fifth argument, a different value for each partial
    // p, and the partials are summed sample by sample.
    std::vector<float> x(length, 0.0f);
    for (size_t p = 0; p < frequencies.size(); ++p) {
        const std::vector<float> partial =
            signals::sine(frequencies[p], amplitudes[p], length, signals::kRate, 0.7 * static_cast<double>(p));
        for (size_t i = 0; i < length; ++i)
            x[i] += partial[i];
    }
    return x;
}

struct Sound {
    const char* name;
    std::vector<double> frequencies;
    std::vector<double> amplitudes;
    // The least separation, in decibels, that measurePartials must report for this sound once
    // shifted.
    double minimumSeparationDb;
};

std::vector<Sound> testSounds() {
    // Four single sines at amplitude 0.5 with a 60 dB bar, then one tone of eight harmonics of 220
    // Hz (up to 1760 Hz) at 0.25 / h with a looser 50 dB bar.
    std::vector<Sound> sounds;
    for (double f : {220.0, 440.0, 1000.0, 3000.0})
        sounds.push_back({"sine", {f}, {0.5}, 60.0});
    Sound harmonic{"harmonic tone", {}, {}, 50.0};
    for (int h = 1; h <= 8; ++h) {
        harmonic.frequencies.push_back(220.0 * h);
        harmonic.amplitudes.push_back(0.25 / h);
    }
    sounds.push_back(harmonic);
    return sounds;
}

struct Rendered {
    signals::Partials partials;
    std::vector<double> expected;
};

// Renders in Clean mode with a fresh instance, so each render starts from the same state. The
// input is kLatency + kSettle + kMeasured = 112298 samples, and only the last kMeasured are
// measured against the expected partials f * 2^(s / 12): 440 Hz at +7 gives about 659.3 Hz.
Rendered renderShifted(const Sound& sound, int semitones) {
    RecordingHost host;
    Instance plugin(host);
    setMode(plugin, 1);
    setAllShifts(plugin, semitones);
    const std::vector<float> input = tones(sound.frequencies, sound.amplitudes, kLatency + kSettle + kMeasured);
    const std::vector<float> output = run(plugin, input);
    Rendered result;
    const double factor = std::pow(2.0, semitones / 12.0);
    for (double f : sound.frequencies)
        result.expected.push_back(f * factor);
    result.partials = signals::measurePartials(output, kLatency + kSettle, kMeasured, result.expected);
    return result;
}

}  // namespace

// Every sound is compared with its own unshifted render, so the effect's fixed gain cancels out of
// the level check.
TEST(CleanMode, ShiftedTonesKeepTheirPitchLevelAndPurity) {
    const int shifts[] = {12, 7, 5, 1, -5, -12};
    for (const Sound& sound : testSounds()) {
        const Rendered unshifted = renderShifted(sound, 0);
        for (int semitones : shifts) {
            const Rendered shifted = renderShifted(sound, semitones);
            const signals::Partials& p = shifted.partials;
            const std::string what = std::string(sound.name) + " at " + std::to_string(sound.frequencies[0]) +
                                     " Hz shifted by " + std::to_string(semitones) + " semitones";
            // Total amplitude shifted over unshifted, in decibels; 0 means the shift kept the
            // level.
            const double level = decibels(p.totalAmplitude / unshifted.partials.totalAmplitude);
            // Every test sound's first partial is its strongest.
            const double pitchError = cents(p.strongestFrequency, shifted.expected[0]);
            // Starts above any real gain so the first partial's gain replaces it. For a single
            // sine lowest and highest are equal and the spread is 0 dB; gains of 1.1 and 0.95 give
            // about 1.27 dB.
            double lowestGain = 1e300;
            double highestGain = 0.0;
            for (size_t i = 0; i < p.amplitudes.size(); ++i) {
                const double gain = p.amplitudes[i] / sound.amplitudes[i];
                lowestGain = std::min(lowestGain, gain);
                highestGain = std::max(highestGain, gain);
            }
            const double gainSpread = decibels(highestGain / lowestGain);
            std::printf("  %-13s %6.0f Hz %+3d st: separation %6.1f dB, level %+6.3f dB, pitch %+6.3f cents, "
                        "partial gains within %.3f dB\n",
                        sound.name, sound.frequencies[0], semitones, p.separationDb, level, pitchError, gainSpread);
            EXPECT_GE(p.separationDb, sound.minimumSeparationDb)
                << "The " << what << " should have its energy within 3 Hz of the shifted partials.";
            EXPECT_LT(std::fabs(level), 0.5) << "The " << what << " should keep its unshifted level.";
            EXPECT_LT(std::fabs(pitchError), 2.0) << "The " << what << " should be in tune.";
            EXPECT_LT(gainSpread, 1.0) << "The " << what << " should keep the balance of its partials.";
        }
    }
}

// One shared instance with a different shift on each tap, so a tone landing at another tap's pitch
// would lower the separation.
TEST(CleanMode, FourBandsMoveEachByItsOwnShift) {
    RecordingHost host;
    Instance plugin(host);
    setMode(plugin, 1);
    // One tone in each band of the default limits (1200, 4500, 11000, 20000 Hz).
    const std::vector<double> frequencies = {500.0, 2000.0, 7000.0, 14000.0};
    const int shifts[4] = {7, -5, 3, -12};
    std::vector<double> expected;
    for (int32_t tap = 0; tap < 4; ++tap) {
        plugin.setParameter(tap, shiftValue(shifts[tap]));
        // Expected outputs: 500 Hz at +7 is about 749.2 Hz, 2000 Hz at -5 about 1498.3 Hz, 7000 Hz
        // at +3 about 8324.5 Hz, 14000 Hz at -12 exactly 7000 Hz.
        expected.push_back(frequencies[tap] * std::pow(2.0, shifts[tap] / 12.0));
    }
    const std::vector<double> amplitudes(4, 0.2);
    const std::vector<float> output = run(plugin, tones(frequencies, amplitudes, kLatency + kSettle + kMeasured));
    const signals::Partials p = signals::measurePartials(output, kLatency + kSettle, kMeasured, expected);
    std::printf("  four bands: separation %.1f dB, gains", p.separationDb);
    for (size_t tap = 0; tap < 4; ++tap)
        std::printf(" %+.3f", decibels(p.amplitudes[tap] / (1.5 * amplitudes[tap])));
    std::printf(" dB\n");
    EXPECT_GE(p.separationDb, 60.0) << "Each band's tone should move to its own tap's pitch and nowhere else.";
    for (size_t tap = 0; tap < 4; ++tap)
        EXPECT_LT(std::fabs(decibels(p.amplitudes[tap] / (1.5 * amplitudes[tap]))), 0.5)
            << "The tone of band " << tap + 1 << " should come out at the effect's gain of 1.5.";
}

namespace {

// A voiced sound with a spoken melody: the pitch glides from 140 Hz up to 190
// Hz and down to 120 Hz with a 5.5 Hz vibrato of +-30 cents, twelve
// harmonics under a fixed vowel-like envelope. Answers the pitch of every
// sample through `pitch`.
std::vector<float> voicedPhrase(size_t length, std::vector<double>& pitch) {
    std::vector<float> x(length);
    pitch.resize(length);
    double phase = 0.0;
    const double duration = static_cast<double>(length) / signals::kRate;
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / signals::kRate;
        // The contour rises exponentially from 140 Hz to 190 Hz over the first half and falls from
        // 190 Hz to 120 Hz over the second; both branches give 190 Hz at the midpoint, so the
        // glide has no jump.
        const double contour = t < duration / 2 ? 140.0 * std::pow(190.0 / 140.0, t / (duration / 2))
                                                : 190.0 * std::pow(120.0 / 190.0, t / (duration / 2) - 1.0);
        // A vibrato of 0.3 / 12 octave, that is 30 cents either side, at 5.5 Hz.
        const double f = contour * std::pow(2.0, 0.3 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t));
        pitch[i] = f;
        // The phase is accumulated rather than computed as f * t, so the changing frequency gives
        // a continuous waveform.
        phase += 2.0 * std::numbers::pi * f / signals::kRate;
        double sample = 0.0;
        for (int h = 1; h <= 12; ++h) {
            // A Gaussian weight centred on 700 Hz with a width of 500 Hz, boosting the harmonics
            // near it as a vowel would.
            const double formant = std::exp(-std::pow((h * f - 700.0) / 500.0, 2.0));
            sample += (0.3 / h + 0.2 * formant) * std::sin(h * phase);
        }
        x[i] = static_cast<float>(0.3 * sample);
    }
    return x;
}

// Pitch of x[start, start + 2048) by the normalised difference of the frame
// with itself delayed (periods of 2 to 12 ms), interpolated between lags; 0
// when no period stands out.
double framePitch(const std::vector<float>& x, size_t start) {
    // 1024 samples are compared at lags from 1 to 531, so reads reach start + 1555. Periods
    // between 88 and 530 samples are searched: about 501 Hz down to 83 Hz at 44100 Hz.
    constexpr size_t window = 1024;
    constexpr size_t shortest = 88;
    constexpr size_t longest = 530;
    std::vector<double> d(longest + 2, 0.0);
    double running = 0.0;
    for (size_t lag = 1; lag <= longest + 1; ++lag) {
        double sum = 0.0;
        for (size_t i = 0; i < window; ++i) {
            const double diff = static_cast<double>(x[start + i]) - x[start + i + lag];
            sum += diff * diff;
        }
        // Each lag's difference is divided by the mean of the differences up to it, so d stays
        // near 1 where there is no period and drops towards 0 at one.
        running += sum;
        d[lag] = sum * static_cast<double>(lag) / running;
    }
    for (size_t lag = shortest; lag <= longest; ++lag) {
        // Takes the first lag below 0.15 that is no higher than the next, a local dip rather than
        // the slope down to it.
        if (d[lag] < 0.15 && d[lag] <= d[lag + 1]) {
            const double a = d[lag - 1];
            const double b = d[lag];
            const double c = d[lag + 1];
            // A parabola through the three values gives the dip's position between lags: a lag of
            // 300 with an offset of 0.2 answers 44100 / 300.2, about 146.9 Hz.
            const double offset = 0.5 * (a - c) / (a - 2 * b + c);
            return signals::kRate / (static_cast<double>(lag) + offset);
        }
    }
    return 0.0;
}

}  // namespace

TEST(CleanMode, AVoiceKeepsItsMelodyAtTheNewPitch) {
    std::vector<double> pitch;
    const std::vector<float> input = voicedPhrase(3 * 44100, pitch);
    for (int semitones : {5, -7, 12}) {
        RecordingHost host;
        Instance plugin(host);
        setMode(plugin, 1);
        setAllShifts(plugin, semitones);
        const std::vector<float> output = run(plugin, input);
        std::vector<double> errors;
        // Frames start 4096 samples past the latency and step by 512; the loop stops before a
        // frame would run past the output.
        for (size_t start = kLatency + 4096; start + 2048 < output.size(); start += 512) {
            const double heard = framePitch(output, start);
            // The output frame holds the input from 2048 samples earlier.
            const double wanted = pitch[start - kLatency + 512] * std::pow(2.0, semitones / 12.0);
            // A frame where no period stands out counts as a full octave off, so unvoiced gaps
            // push the percentiles up instead of being dropped.
            errors.push_back(heard > 0.0 ? std::fabs(cents(heard, wanted)) : 1200.0);
        }
        std::sort(errors.begin(), errors.end());
        // After sorting, the element at half the count is the median and the one at 95 / 100 of
        // the count the 95th percentile.
        const double median = errors[errors.size() / 2];
        const double ninetyFifth = errors[errors.size() * 95 / 100];
        std::printf("  voice %+3d st: pitch error median %.2f cents, 95th percentile %.2f cents over %zu frames\n",
                    semitones, median, ninetyFifth, errors.size());
        EXPECT_LT(median, 5.0) << "Shifted by " << semitones << " semitones the voice should follow its melody.";
        EXPECT_LT(ninetyFifth, 20.0) << "Shifted by " << semitones
                                     << " semitones hardly any moment of the voice should be off its pitch.";
    }
}

namespace {

// Runs the renderer in a new process; answers its output bytes.
std::vector<char> renderInChild(const char* mode, const std::string& path) {
    // EFFECT_RENDER_CHILD names the renderer program; its arguments are the mode and the output
    // path, and the list ends with a null pointer.
    const char* arguments[] = {EFFECT_RENDER_CHILD, mode, path.c_str(), nullptr};
#if defined(_WIN32)
    if (_spawnv(_P_WAIT, EFFECT_RENDER_CHILD, arguments) != 0)
        return {};
#else
    pid_t child = 0;
    if (posix_spawn(&child, EFFECT_RENDER_CHILD, nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0)
        return {};
    int status = 0;
    // Any failure to start, to be waited for, or to exit with 0 gives empty bytes, which fails the
    // size check of the caller.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
#endif
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file is deleted once read, so repeated runs leave nothing in the temporary folder.
    std::remove(path.c_str());
    return bytes;
}

}  // namespace

TEST(SynthesisModes, RendersInSeparateProcessesAreTheSameBytes) {
    const std::string folder = ::testing::TempDir();
    std::vector<char> clean;
    for (const char* mode : {"classic", "clean"}) {
        // The process id in the name keeps test processes running at the same time from writing to
        // the same file.
        const std::string stem = folder + "/render_" + mode + "_" + std::to_string(getpid());
        const std::vector<char> first = renderInChild(mode, stem + "_1.raw");
        const std::vector<char> second = renderInChild(mode, stem + "_2.raw");
        // 3 * 44100 float samples, 529200 bytes: the length the renderer writes when it finishes.
        ASSERT_EQ(first.size(), 3u * 44100u * sizeof(float)) << "The " << mode << " renderer should have finished.";
        EXPECT_TRUE(first == second) << "Two processes rendering the same sound in " << mode
                                     << " mode should write the same bytes.";
        if (std::string(mode) == "clean")
            clean = first;
        else
            EXPECT_NE(first, renderInChild("clean", stem + "_3.raw")) << "The mode should reach the engine.";
    }
}

TEST(SynthesisModes, ProgramChunksCarryTheMode) {
    RecordingHost host;
    Instance source(host);
    EXPECT_EQ(modeOf(source), 0u) << "A new instance should synthesise in Classic mode.";
    setMode(source, 1);
    const std::vector<uint8_t> cleanChunk = saveChunk(source);
    // The version is the 32-bit field at offset 4.
    EXPECT_EQ(get32(cleanChunk, 4), 2u) << "Programs should be saved as version 2.";

    Instance restored(host);
    ASSERT_EQ(loadChunk(restored, cleanChunk), 1);
    EXPECT_EQ(modeOf(restored), 1u) << "A version 2 chunk should bring its mode back.";

    // A program saved before the mode existed: the first 88 bytes, version 1.
    std::vector<uint8_t> older(cleanChunk.begin(), cleanChunk.begin() + kModeOffset);
    put32(older, 4, 1);
    ASSERT_EQ(loadChunk(restored, older), 1) << "A version 1 chunk should still load.";
    EXPECT_EQ(modeOf(restored), 0u) << "A version 1 chunk should mean Classic.";

    struct Case {
        const char* what;
        std::vector<uint8_t> chunk;
    };
    std::vector<Case> bad;
    // 0x100 puts a zero in the chunk's byte 88 and the 1 in byte 89, so a reader of the first byte
    // alone would see Classic.
    for (uint32_t mode : {2u, 0xffffffffu, 0x100u}) {
        std::vector<uint8_t> chunk = cleanChunk;
        put32(chunk, kModeOffset, mode);
        bad.push_back({"an unknown mode", chunk});
    }
    std::vector<uint8_t> longOne = cleanChunk;
    put32(longOne, 4, 1);
    bad.push_back({"version 1 with a mode appended", longOne});
    bad.push_back({"version 2 without its mode", std::vector<uint8_t>(cleanChunk.begin(), cleanChunk.end() - 4)});
    for (const Case& c : bad) {
        Instance target(host);
        // Each target is put in Clean mode with tap 0 moved from its default, so a refused chunk
        // that still changed anything shows in the saved bytes.
        setMode(target, 1);
        target.setParameter(0, 0.2f);
        const std::vector<uint8_t> before = saveChunk(target);
        EXPECT_EQ(loadChunk(target, c.chunk), 0) << "A chunk with " << c.what << " must be refused.";
        EXPECT_EQ(saveChunk(target), before) << "A refused chunk with " << c.what << " changed the settings.";
    }
}

TEST(SynthesisModes, SwitchingNeitherClicksNorAllocates) {
    RecordingHost host;
    Instance plugin(host);
    plugin.dispatch(effMainsChanged, 0, 1);
    std::vector<uint8_t> chunks[2];
    for (uint32_t mode : {0u, 1u}) {
        // chunks[0] holds the Classic settings and chunks[1] the Clean ones, otherwise identical.
        setMode(plugin, mode);
        chunks[mode] = saveChunk(plugin);
    }
    // A steady tone, unshifted, through both syntheses in turn, the mode
    // switched every 0.2 s in the middle of blocks of 100 samples.
    constexpr double frequency = 1000.0;
    constexpr double amplitude = 0.5;
    const std::vector<float> input = signals::sine(frequency, amplitude, 2 * 44100);
    std::vector<float> output(input.size());
    uint64_t allocations = 0;
    {
        // The count covers both processing and the effSetChunk calls that switch the mode.
        const alloccount::Scope counting;
        for (size_t start = 0; start < input.size(); start += 100) {
            // 8800 samples is 88 blocks of 100, 0.2 s at 44100 Hz; the first switch, at sample 0,
            // chooses Classic, the next Clean, and so on in turn.
            if (start % 8800 == 0)
                plugin.dispatch(effSetChunk, 0, 92, chunks[(start / 8800) % 2].data());
            plugin.process(input.data() + start, output.data() + start,
                           static_cast<int32_t>(std::min<size_t>(100, input.size() - start)));
        }
        allocations = counting.allocations();
    }
    EXPECT_EQ(allocations, 0u) << "Processing in Clean mode and switching modes must not allocate.";
    // A click is broadband: its third difference (which passes a 1000 Hz tone
    // at 0.003 of its level) stands far above the tone's. The crossfade
    // between two syntheses may change the tone's level smoothly, as the
    // frames of the old one fade out under the new one, but makes no such
    // step.
    auto roughest = [](const std::vector<float>& y) {
        double largest = 0.0;
        // Starts at 6144 samples, so i - 3 is always in range.
        for (size_t i = kLatency + 4096; i < y.size(); ++i) {  // past the tone's own onset
            const double third = static_cast<double>(y[i]) - 3.0 * y[i - 1] + 3.0 * y[i - 2] - y[i - 3];
            largest = std::max(largest, std::fabs(third));
        }
        return largest;
    };
    double steadiest = 0.0;
    for (uint32_t mode : {0u, 1u}) {
        // Each mode alone gets the same input in the same blocks of 100, so its roughest value is
        // the baseline for a smooth tone.
        Instance alone(host);
        setMode(alone, mode);
        steadiest = std::max(steadiest, roughest(run(alone, input, 100)));
    }
    std::printf("  switching: roughest %.5f, each mode alone at most %.5f\n", roughest(output), steadiest);
    // The switched output may be at most twice as rough as the rougher mode alone.
    EXPECT_LT(roughest(output), 2.0 * steadiest) << "Switching the synthesis should not click.";
}
