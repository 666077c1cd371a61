// Many instances in one process, made, used and closed on two threads at
// once, as a host loading a large project does: each instance keeps its own
// stream, and when all are closed the heap is back where it was. The first
// round also races the two threads to the process's first instance, which
// makes the shared FFT plans. Labelled for the thread-sanitizer run.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tests/engine/signals.h"
#include "tests/support/plugin_host.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' own allocator owns the heap; their runtime reports it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using testhost::Instance;
using testhost::RecordingHost;

namespace {

constexpr int kInstances = 64;
constexpr int kThreads = 2;
constexpr int32_t kBlock = 512;

size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// One thread's share: makes its instances, gives each a shift of its own,
// processes them in turn block by block, closes them. Each output must be
// what the instance's own settings give alone (`expected`, by shift; null
// while there is nothing to compare with yet).
void oneThread(RecordingHost& host, int first, int count, const std::vector<float>& input,
               const std::vector<std::vector<float>>* expected, std::vector<int>& wrong) {
    std::vector<std::unique_ptr<Instance>> plugins;
    for (int i = 0; i < count; ++i) {
        plugins.push_back(std::make_unique<Instance>(host));
        plugins.back()->setParameter(0, static_cast<float>((first + i) % 4 * 3 + 12) / 24.0f);
        plugins.back()->dispatch(effMainsChanged, 0, 1);
    }
    std::vector<std::vector<float>> outputs(static_cast<size_t>(count), std::vector<float>(input.size()));
    for (size_t start = 0; start < input.size(); start += kBlock)
        for (int i = 0; i < count; ++i)
            plugins[static_cast<size_t>(i)]->process(input.data() + start,
                                                     outputs[static_cast<size_t>(i)].data() + start, kBlock);
    for (int i = 0; expected != nullptr && i < count; ++i)
        if (outputs[static_cast<size_t>(i)] != (*expected)[static_cast<size_t>((first + i) % 4)])
            wrong.push_back(first + i);
    plugins.clear();
}

std::vector<int> round(RecordingHost& host, const std::vector<float>& input,
                       const std::vector<std::vector<float>>* expected) {
    std::vector<int> wrong[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(oneThread, std::ref(host), t * kInstances / kThreads, kInstances / kThreads,
                             std::cref(input), expected, std::ref(wrong[t]));
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int> all = wrong[0];
    all.insert(all.end(), wrong[1].begin(), wrong[1].end());
    return all;
}

TEST(ManyInstances, SixtyFourOnTwoThreadsKeepTheirStreamsAndGiveTheirMemoryBack) {
    RecordingHost host;
    const std::vector<float> input = signals::noise(8 * kBlock, 0.5, 21);
    // The first round makes the process's first instances; then what each of
    // the four settings gives alone; then the round that is compared and
    // whose memory is counted.
    round(host, input, nullptr);
    std::vector<std::vector<float>> expected(4);
    for (int shift = 0; shift < 4; ++shift) {
        Instance alone(host);
        alone.setParameter(0, static_cast<float>(shift * 3 + 12) / 24.0f);
        alone.dispatch(effMainsChanged, 0, 1);
        expected[static_cast<size_t>(shift)].resize(input.size());
        for (size_t start = 0; start < input.size(); start += kBlock)
            alone.process(input.data() + start, expected[static_cast<size_t>(shift)].data() + start, kBlock);
    }

    const size_t before = heapInUse();
    const std::vector<int> wrong = round(host, input, &expected);
    const size_t after = heapInUse();
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << kInstances
                               << " instances gave other output than their settings give alone; the first is "
                               << (wrong.empty() ? -1 : wrong[0]) << ".";
    // 64 instances hold about 5 MB; a few kilobytes of slack cover the C
    // library's and the host's own bookkeeping.
    EXPECT_LT(after, before + 16 * 1024) << "64 instances made and closed kept " << (after - before) << " bytes.";
}

}  // namespace
