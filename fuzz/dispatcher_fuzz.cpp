// The dispatcher as a careless or hostile host drives it: any opcode (also
// beyond the table), any index, value and float, with the pointer argument
// always a valid buffer of the size the opcode's operation may use, filled
// from the input. Process calls, parameter calls and closing and reopening
// the instance come in between, and so do the editor opcodes: without a
// display an open must answer 0 and leave nothing behind.
//
// Checks beyond the sanitizers: every text the plug-in writes ends inside
// its buffer; a rectangle reported is there to read.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "shell/editor_picture.h"

namespace {

using fuzzing::Input;
using fuzzing::Plugin;

// The largest a record the plug-in is handed but never reads may be; the
// buffers for them are this big and filled from the input.
constexpr std::size_t kRecordBytes = 512;

// How many characters (and the terminating zero) an opcode's text operation
// may write; 0 for opcodes that write no text.
std::size_t textFieldSize(int32_t opcode) {
    switch (opcode) {
        case effGetProgramName:
        case effGetProgramNameIndexed:
            return kProgramNameLength + 1;
        case effGetParamLabel:
        case effGetParamName:
            return 9;
        case effGetParamDisplay:
            return 40;  // the widest display field (a volume)
        case effGetEffectName:
            return 33;
        case effGetVendorString:
        case effGetProductString:
        case effShellGetNextPlugin:
            return 65;
        default:
            return 0;
    }
}

bool takesText(int32_t opcode) {
    return opcode == effSetProgramName || opcode == effString2Parameter || opcode == effCanDo;
}

bool takesRecord(int32_t opcode) {
    switch (opcode) {
        case effProcessEvents:
        case effGetInputProperties:
        case effGetOutputProperties:
        case effOfflineNotify:
        case effOfflinePrepare:
        case effOfflineRun:
        case effProcessVarIo:
        case effGetParameterProperties:
        case effGetMidiProgramName:
        case effGetCurrentMidiProgram:
        case effGetMidiProgramCategory:
        case effGetMidiKeyName:
        case effBeginLoadBank:
        case effBeginLoadProgram:
            return true;
        default:
            return false;
    }
}

intptr_t anyValue(Input& in) {
    const uint8_t kind = in.byte();
    if (kind < 160)
        return kind % 16;
    if (kind < 224)
        return in.raw<int32_t>();
    return in.raw<intptr_t>();
}

// A zero-terminated text of up to 64 characters from the input, in a buffer
// of exactly its own size.
std::vector<char> textFrom(Input& in) {
    const std::size_t length = in.byte() % 65;
    std::vector<char> text(length + 1);
    in.take(text.data(), length);
    text[length] = '\0';
    return text;
}

void checkTerminated(const char* text, std::size_t size) {
    if (std::memchr(text, 0, size) == nullptr)
        fuzzing::fail("a text was left without its terminating zero");
}

void dispatchOne(Plugin& plugin, Input& in) {
    const uint8_t pick = in.byte();
    const int32_t opcode = pick < 250 ? pick % 84 : in.raw<int32_t>();
    const int32_t index = in.smallOrAny(14);
    intptr_t value = anyValue(in);
    const float opt = in.value();

    if (const std::size_t size = textFieldSize(opcode); size != 0) {
        auto text = std::make_unique<char[]>(size);
        in.take(text.get(), size);
        plugin.dispatch(opcode, index, value, text.get(), opt);
        // Operations that write nothing leave the host's bytes as they were.
        if (opcode != effGetProgramNameIndexed && opcode != effShellGetNextPlugin &&
            !(opcode == effGetParamDisplay && (index < 0 || index > kDiscrete)) &&
            !(opcode == effGetParamName && (index < 0 || index > kDiscrete)) &&
            !(opcode == effGetParamLabel && index > kDiscrete))
            checkTerminated(text.get(), size);
        return;
    }
    if (takesText(opcode)) {
        std::vector<char> text = textFrom(in);
        plugin.dispatch(opcode, index, value, text.data(), opt);
        return;
    }
    if (takesRecord(opcode)) {
        auto record = std::make_unique<uint8_t[]>(kRecordBytes);
        in.take(record.get(), kRecordBytes);
        plugin.dispatch(opcode, index, value, record.get(), opt);
        return;
    }
    switch (opcode) {
        case effVendorSpecific:
            if (in.byte() & 1) {
                // The plug-in's own picture request, with a picture buffer as
                // its promise describes: rows of `stride` pixels, the last row
                // `width` long.
                const int32_t width = 600 + in.byte() % 80;
                const int32_t height = 380 + in.byte() % 40;
                const int32_t stride = width + in.byte() % 3;
                std::vector<uint32_t> pixels(static_cast<std::size_t>((height - 1) * stride + width));
                EditorPicture picture{pixels.data(), width, height, stride};
                plugin.dispatch(opcode, kEditorPictureRequest, value, &picture, opt);
            } else {
                auto record = std::make_unique<uint8_t[]>(kRecordBytes);
                in.take(record.get(), kRecordBytes);
                plugin.dispatch(opcode, index, value, record.get(), opt);
            }
            return;
        case effEditGetRect: {
            ERect* rect = nullptr;
            if (plugin.dispatch(opcode, index, value, &rect, opt) == 1) {
                if (rect == nullptr)
                    fuzzing::fail("effEditGetRect answered 1 without a rectangle");
                if (rect->right - rect->left <= 0 || rect->bottom - rect->top <= 0)
                    fuzzing::fail("effEditGetRect answered an empty rectangle");
            }
            return;
        }
        case effEditOpen:
            // The host's window id travels in the pointer; there is no display.
            plugin.dispatch(opcode, index, value, reinterpret_cast<void*>(static_cast<uintptr_t>(in.raw<uint32_t>())),
                            opt);
            return;
        case effGetChunk: {
            void* data = nullptr;
            const intptr_t size = plugin.dispatch(opcode, index, value, &data, opt);
            if (size > 0 && data == nullptr)
                fuzzing::fail("effGetChunk answered a size without data");
            if (size > 0)
                (void)std::memchr(data, 1, static_cast<std::size_t>(size));  // every byte readable
            return;
        }
        case effSetChunk: {
            const std::size_t size = in.byte() % 97;
            auto bytes = std::make_unique<uint8_t[]>(size + 1);
            in.take(bytes.get(), size);
            plugin.dispatch(opcode, index, static_cast<intptr_t>(size), bytes.get(), opt);
            return;
        }
        case effSetSpeakerArrangement: {
            constexpr std::size_t arrangementBytes = 8 + 112 * 2;
            auto input = std::make_unique<uint8_t[]>(arrangementBytes);
            auto output = std::make_unique<uint8_t[]>(arrangementBytes);
            in.take(input.get(), arrangementBytes);
            in.take(output.get(), arrangementBytes);
            const int32_t channels = 1 + in.byte() % 2;
            std::memcpy(input.get() + 4, &channels, 4);
            std::memcpy(output.get() + 4, &channels, 4);
            plugin.dispatch(opcode, index, reinterpret_cast<intptr_t>(input.get()), output.get(), opt);
            return;
        }
        case effGetSpeakerArrangement: {
            void* input = &value;  // not null before the call
            void* output = &value;
            plugin.dispatch(opcode, index, reinterpret_cast<intptr_t>(&input), &output, opt);
            return;
        }
        default:
            // Opcodes without a pointer argument get null or, as some hosts
            // pass anyway, a buffer the plug-in must not need.
            if (in.byte() & 1) {
                plugin.dispatch(opcode, index, value, nullptr, opt);
            } else {
                auto spare = std::make_unique<uint8_t[]>(kRecordBytes);
                in.take(spare.get(), kRecordBytes);
                plugin.dispatch(opcode, index, value, spare.get(), opt);
            }
            return;
    }
}

void processSome(Plugin& plugin, Input& in) {
    const auto frames = static_cast<int32_t>(in.raw<uint16_t>() % 1200);
    std::vector<float> input(static_cast<std::size_t>(frames) + 1);
    std::vector<float> output(input.size());
    for (float& sample : input)
        sample = in.value() - 0.5f;
    plugin.process(input.data(), output.data(), frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in(data, size);
    auto plugin = std::make_unique<Plugin>();  // one at a time, closed and made anew by effClose
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.byte() % 8) {
            case 0:
                processSome(*plugin, in);
                break;
            case 1: {
                const int32_t index = in.smallOrAny(14);
                plugin->record->setParameter(plugin->record, index, in.value());
                break;
            }
            case 2: {
                const int32_t index = in.smallOrAny(14);
                (void)plugin->record->getParameter(plugin->record, index);
                break;
            }
            case 3:
                if (in.byte() < 16) {
                    plugin->dispatch(effClose);  // and a new instance takes its place
                    break;
                }
                [[fallthrough]];
            default:
                dispatchOne(*plugin, in);
                break;
        }
    }
    return 0;
}
