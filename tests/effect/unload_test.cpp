// A host that loads, uses and unloads the plug-in again and again gets all its memory back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <malloc.h>
#endif

#include "shell/vst_interface.h"
#include "tests/support/library_loader.h"
#if CORVANE_X11_TESTS
#include "tests/support/x11_test_host.h"
#endif

namespace {

intptr_t quietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The bytes that the process's heaps hold in use.
size_t heapInUse() {
#if defined(_WIN32)
    // Every heap of the process: the C runtime's own and the system's.
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    size_t inUse = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                inUse += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return inUse;
#else
    return mallinfo2().uordblks;
#endif
}

// One full life of the library in the process, as a host gives it: load, one
// instance switched on, `use` of it, close, unload. Answers whether an
// instance was made and the library really went away.
bool loadAndUnload(const std::function<void(AEffect*)>& use) {
    std::string error;
    void* library = testhost::openLibrary(CORVANE_PLUGIN_PATH, &error);
    if (library == nullptr) {
        ADD_FAILURE() << "The plug-in did not load: " << error;
        return false;
    }
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(testhost::librarySymbol(library, "VSTPluginMain"));
    AEffect* effect = entry != nullptr ? entry(&quietHost) : nullptr;
    EXPECT_NE(effect, nullptr) << "The plug-in answered no instance.";
    if (effect != nullptr) {
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        use(effect);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    testhost::closeLibrary(library);
    return effect != nullptr && !testhost::libraryIsLoaded(CORVANE_PLUGIN_PATH);
}

void processBlock(AEffect* effect, int32_t length) {
    std::vector<float> in(static_cast<size_t>(length), 0.25f), out(static_cast<size_t>(length));
    float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    effect->processReplacing(effect, inputs, outputs, length);
}

// A life in which the instance processes a few frames.
bool loadUseUnload() {
    return loadAndUnload([](AEffect* effect) { processBlock(effect, 4096); });
}

#if !defined(_WIN32)
// The entries of a folder of /proc: threads, open files.
size_t entriesIn(const char* folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// A host's session with the plug-in that also shows and hides its editor:
// the editor opens in `parent`, idles, some audio, idles, closes. The open
// answers `opened` (0 when there is no display).
bool loadShowEditorUnload(void* parent, intptr_t opened) {
    return loadAndUnload([parent, opened](AEffect* effect) {
        EXPECT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, parent, 0.0f), opened);
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        processBlock(effect, 1024);
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    });
}
#endif

#if defined(_WIN32)
// The same life for a library that holds nothing but the C and C++ runtimes,
// linked as the plug-in is: what they keep per load is no leak of ours.
bool loadUnloadEmptyModule() {
    void* library = testhost::openLibrary(EMPTY_MODULE_PATH);
    if (library == nullptr)
        return false;
    if (auto touch = reinterpret_cast<int (*)()>(testhost::librarySymbol(library, "touchRuntime")))
        touch();
    testhost::closeLibrary(library);
    return !testhost::libraryIsLoaded(EMPTY_MODULE_PATH);
}
#endif

}  // namespace

#if !defined(_WIN32)
// Threads and open files are counted through /proc, so this one is Linux's.
TEST(Unload, HundredSessionsWithTheEditorLeaveNoMemoryThreadOrConnection) {
    // The editor opens in a window of a private X server when there is one;
    // otherwise it cannot open, and the rest of the session is the same.
    void* parent = nullptr;
    intptr_t opened = 0;
#if CORVANE_X11_TESTS
    x11test::TestHost server;
    ASSERT_TRUE(server.ok()) << "No private X server could be started.";
    parent = reinterpret_cast<void*>(static_cast<uintptr_t>(server.makeWindow(0, 0, 700, 450)));
    server.sync();
    opened = 1;
    const size_t windowsBefore = server.countWindows();
#else
    unsetenv("DISPLAY");
#endif
    // The first sessions settle the C library's loader bookkeeping and heap,
    // which grow less with every session.
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_TRUE(loadShowEditorUnload(parent, opened));
    }
    const size_t memoryBefore = heapInUse();
    const size_t threadsBefore = entriesIn("/proc/self/task");
    const size_t filesBefore = entriesIn("/proc/self/fd");
    constexpr int cycles = 100;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        ASSERT_TRUE(loadShowEditorUnload(parent, opened)) << "cycle " << cycle;
    }
#if CORVANE_X11_TESTS
    server.sync();
    EXPECT_EQ(server.countWindows(), windowsBefore) << "The plug-in left windows on the server.";
#endif
    EXPECT_EQ(entriesIn("/proc/self/task"), threadsBefore) << "The plug-in left threads behind.";
    EXPECT_EQ(entriesIn("/proc/self/fd"), filesBefore)
        << "The plug-in left open files (a display connection is one) behind.";
    const size_t memoryAfter = heapInUse();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Up to a kilobyte per session: the C library's loader and heap keep
    // varying amounts from run to run. An editor, an engine, a frame or a
    // connection left behind is tens of kilobytes or more. (Smaller losses,
    // such as the font library's process-wide tables lost with it at every
    // unload, are caught exactly by the leak checker of the sanitizer run.)
    EXPECT_LT(memoryAfter, memoryBefore + cycles * 1024)
        << cycles << " sessions kept " << (memoryAfter - memoryBefore) << " bytes: the plug-in leaks.";
#else
    (void)memoryBefore;
    (void)memoryAfter;
#endif
}
#endif

TEST(Unload, RepeatedLoadAndUnloadKeepsNoMemory) {
    // The first cycles settle the C library's own caches (its heap and the
    // loader's bookkeeping grow a little, less each time); a plug-in that
    // leaks keeps the same amount every cycle.
    for (int cycle = 0; cycle < 4; ++cycle) {
        ASSERT_TRUE(loadUseUnload()) << "The plug-in stayed loaded after unloading; hosts could never unload it.";
    }
    constexpr int cycles = 6;
    size_t allowed = cycles * 8 * 1024;
#if defined(_WIN32)
    // A library with its own static runtimes leaves some of their state with
    // the system at each load; that much is allowed on top.
    for (int cycle = 0; cycle < 4; ++cycle)
        ASSERT_TRUE(loadUnloadEmptyModule()) << "The empty library stayed loaded.";
    const size_t emptyBefore = heapInUse();
    for (int cycle = 0; cycle < cycles; ++cycle)
        ASSERT_TRUE(loadUnloadEmptyModule());
    const size_t emptyAfter = heapInUse();
    const size_t runtimeKeeps = emptyAfter > emptyBefore ? emptyAfter - emptyBefore : 0;
    allowed += runtimeKeeps;
    std::printf("%d cycles of an empty library with the same runtimes kept %zu bytes\n", cycles, runtimeKeeps);
#endif
    const size_t before = heapInUse();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        ASSERT_TRUE(loadUseUnload());
    }
    const size_t after = heapInUse();
#if defined(_WIN32)
    std::printf("%d cycles of the plug-in kept %lld bytes\n", cycles,
                static_cast<long long>(after) - static_cast<long long>(before));
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (Under the sanitizers their allocator counts instead, and the leak
    // checker sees what an unload loses.)
    EXPECT_LT(after, before + allowed) << cycles << " load/unload cycles kept " << (after - before)
                                       << " bytes: the plug-in leaks on unload.";
#else
    (void)before;
    (void)allowed;
    (void)after;
#endif
}
