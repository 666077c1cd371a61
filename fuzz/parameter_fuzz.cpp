// Parameter values as a faulty host or a damaged automation lane sends them:
// any index, and values that are NaN, infinite, denormal, huge, negative or
// plain, in any order. After each change every parameter is read back, every
// display is formatted into a buffer of exactly its field's size, and a
// short block is processed; at the end the settings go through a saved
// program into a second instance.
//
// Checks beyond the sanitizers: displays end inside their field; whatever the
// parameters did, the program the effect saves is one it restores exactly.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace {

using fuzzing::Input;
using fuzzing::Plugin;

constexpr std::size_t kDisplayField = 40;  // the widest display (a volume)

void readEverything(Plugin& plugin) {
    for (int32_t index = -1; index <= kParameterCount; ++index) {
        (void)plugin.record->getParameter(plugin.record, index);
        auto text = std::make_unique<char[]>(kDisplayField);
        std::memset(text.get(), 'x', kDisplayField);
        plugin.dispatch(effGetParamDisplay, index, 0, text.get());
        const bool written = index >= 0 && index < kParameterCount;
        if (written && std::memchr(text.get(), 0, kDisplayField) == nullptr)
            fuzzing::fail("a display was left without its terminating zero");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in(data, size);
    Plugin plugin;
    if (in.byte() & 1)
        plugin.setMode(SynthesisMode::clean);
    plugin.dispatch(effMainsChanged, 0, 1);
    std::vector<float> audio(300);
    while (!in.empty()) {
        const int32_t index = in.smallOrAny(kParameterCount + 2) - 1;
        plugin.record->setParameter(plugin.record, index, in.value());
        readEverything(plugin);
        for (std::size_t i = 0; i < audio.size(); ++i)
            audio[i] = (i % 50 < 25 ? 0.25f : -0.25f);
        plugin.process(audio.data(), audio.data(), static_cast<int32_t>(audio.size()));
    }

    const std::vector<uint8_t> saved = plugin.chunk();
    Plugin restored;
    const intptr_t answer =
        restored.dispatch(effSetChunk, 0, static_cast<intptr_t>(saved.size()), const_cast<uint8_t*>(saved.data()));
    if (answer == 1 && restored.chunk() != saved)
        fuzzing::fail("a saved program came back different");
    if (answer != 1)
        fuzzing::fail("the effect refused a program it saved itself");
    return 0;
}
