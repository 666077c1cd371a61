// A host that loads, uses and unloads the plug-in again and again gets all its memory back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <malloc.h>
#endif

#include "shell/vst_interface.h"
#include "tests/support/library_loader.h"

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

// One full life of the library in the process: load, one instance that
// processes a few frames, close, unload. Answers whether it really unloaded.
bool loadUseUnload() {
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
        std::vector<float> in(4096, 0.25f), out(4096);
        float* inputs[1] = {in.data()};
        float* outputs[1] = {out.data()};
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        effect->processReplacing(effect, inputs, outputs, 4096);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    testhost::closeLibrary(library);
    return !testhost::libraryIsLoaded(CORVANE_PLUGIN_PATH);
}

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
