// Hosts that break the rules of the interface: each breach has a defined
// outcome, never a crash. Audio breaches are judged against a host that keeps
// the rules: the same output, sample for sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "tests/engine/signals.h"
#include "tests/support/plugin_host.h"

using testhost::Instance;
using testhost::RecordingHost;

namespace {

// Length of the test sweep: the 4000-sample case still takes two calls (4000, then 2000), while
// the case with kLength-sample blocks hands over all 6000 samples in one call.
constexpr size_t kLength = 6000;

// Feeds the input in consecutive calls of `block` samples, with a shorter last call when the
// length is not a multiple. For example, 6000 samples in blocks of 256 give 23 full calls and a
// final call of 112. Each call writes its own span of an output sized to the input.
std::vector<float> render(Instance& plugin, const std::vector<float>& input, int32_t block) {
    std::vector<float> output(input.size());
    for (size_t start = 0; start < input.size(); start += static_cast<size_t>(block)) {
        // The min keeps the last call inside both vectors.
        const auto n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), input.size() - start));
        plugin.process(input.data() + start, output.data() + start, n);
    }
    return output;
}

// A host that keeps the rules: rate, block size, mains on, blocks of that size.
std::vector<float> ruleKeeping(RecordingHost& host, const std::vector<float>& input, float rate) {
    // A fresh instance for every reference, so nothing from the case just run carries into it.
    Instance plugin(host);
    // Rate, then block size, then mains on: the order that each case's set-up replaces.
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    plugin.dispatch(effSetBlockSize, 0, 256);
    plugin.dispatch(effMainsChanged, 0, 1);
    // The same value the test loop sets after each breach's set-up, so only the set-up and the
    // block size differ between the two renders.
    plugin.setParameter(1, 19.5f / 24.0f);  // tap 2 up seven semitones
    return render(plugin, input, 256);
}

// Each case swaps the rule-keeping set-up for one breach, then must match a rule-keeping render at
// the rate it names. That rate is the last valid one given (48000, 96000), or 44100 when no valid
// rate was ever set.
TEST(MisbehavingHost, AudioBreachesGiveWhatARuleKeepingHostGets) {
    RecordingHost host;
    const std::vector<float> input = signals::sweep(100.0, 12000.0, 0.5, kLength);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* breach;
        float expectedRate;                    // the rate whose rule-keeping render it must equal
        std::function<void(Instance&)> setUp;  // in place of the rule-keeping set-up
        // Block size handed to render for this case, which may exceed any size the case announced.
        int32_t block;
    };
    const Case cases[] = {
        {"processing before effMainsChanged", 44100.0f,
         [](Instance& p) {
             // Mains are never switched on here, yet the output must still match the reference.
             p.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
             p.dispatch(effSetBlockSize, 0, 256);
         },
         256},
        {"blocks larger than announced", 44100.0f,
         [](Instance& p) {
             // Announces 64 samples, but the case renders in calls of 4000.
             p.dispatch(effSetBlockSize, 0, 64);
             p.dispatch(effMainsChanged, 0, 1);
         },
         4000},
        {"blocks larger than any block size", 44100.0f, [](Instance& p) { p.dispatch(effMainsChanged, 0, 1); },
         static_cast<int32_t>(kLength)},
        {"a sample rate of 0 after 48000", 48000.0f,
         [](Instance& p) {
             p.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
             // A rate of 0 after a valid one must leave 48000 in force.
             p.dispatch(effSetSampleRate, 0, 0, nullptr, 0.0f);
             p.dispatch(effMainsChanged, 0, 1);
         },
         256},
        {"a NaN sample rate", 44100.0f,
         [nan](Instance& p) {
             // The only rate ever given is NaN, so the expected render is the 44100 one.
             p.dispatch(effSetSampleRate, 0, 0, nullptr, nan);
             p.dispatch(effMainsChanged, 0, 1);
         },
         256},
        {"negative and infinite sample rates", 96000.0f,
         [](Instance& p) {
             p.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
             // Neither the negative rate nor the infinite one may replace 96000.
             p.dispatch(effSetSampleRate, 0, 0, nullptr, -44100.0f);
             p.dispatch(effSetSampleRate, 0, 0, nullptr, INFINITY);
             p.dispatch(effMainsChanged, 0, 1);
         },
         256},
        {"a block size of 0 and mains switched on twice", 44100.0f,
         [](Instance& p) {
             // A block size of 0, then the same mains-on sent twice, must give what a single
             // mains-on gives.
             p.dispatch(effSetBlockSize, 0, 0);
             p.dispatch(effMainsChanged, 0, 1);
             p.dispatch(effMainsChanged, 0, 1);
         },
         256},
    };
    // Each case runs on its own instance, and its reference is built afterwards from the same
    // host.
    for (const Case& c : cases) {
        Instance plugin(host);
        c.setUp(plugin);
        // Set after the breach, as ruleKeeping sets it after mains on, so the parameter change
        // comes last in both.
        plugin.setParameter(1, 19.5f / 24.0f);
        const std::vector<float> output = render(plugin, input, c.block);
        // The reference uses 256-sample blocks whatever block size the case used.
        const std::vector<float> expected = ruleKeeping(host, input, c.expectedRate);
        // memcmp compares bit patterns, so a NaN or a zero of the other sign counts as a
        // difference. Both vectors are sized from the input, so the lengths agree.
        EXPECT_EQ(std::memcmp(output.data(), expected.data(), output.size() * sizeof(float)), 0)
            << "With " << c.breach << " the output differs from a rule-keeping host's.";
    }
}

// Editor opcodes sent in an order the interface does not allow must each answer 0 and still leave
// the instance closable.
TEST(MisbehavingHost, EditorCallsOutOfOrderAnswerZero) {
    RecordingHost host;
    struct Case {
        const char* breach;
        std::vector<int32_t> opcodes;  // each must answer 0
    };
    const Case cases[] = {
        {"idle without an open editor", {effEditIdle, effEditIdle}},
        {"close without an open editor", {effEditClose}},
        {"close twice after an open", {effEditOpen, effEditClose, effEditClose}},
        {"idle after close", {effEditOpen, effEditClose, effEditIdle}},
        {"keys without an open editor", {effEditKeyDown, effEditKeyUp}},
    };
    for (const Case& c : cases) {
        // A fresh instance per case, so an editor state left by one case cannot reach the next.
        Instance plugin(host);
        for (int32_t opcode : c.opcodes) {
            // No display: an open has no window to make and answers 0 too.
            EXPECT_EQ(plugin.dispatch(opcode, 0, 0, nullptr), 0) << c.breach << ": opcode " << opcode;
        }
        // Whatever the editor calls did, effClose must answer 1.
        EXPECT_EQ(plugin.close(), 1) << c.breach << ": effClose must still answer 1.";
    }
}

// The open is attempted with a parent pointer that names no window this test created, and its
// answer is not checked. Only the later close is judged.
TEST(MisbehavingHost, CloseRightAfterAnOpenAttemptAnswersOne) {
    RecordingHost host;
    Instance plugin(host);
    plugin.dispatch(effMainsChanged, 0, 1);
    plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234}));
    EXPECT_EQ(plugin.close(), 1) << "effClose with an editor left as the host left it must answer 1.";
}

}  // namespace
