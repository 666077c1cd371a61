// Fuzz target: what another program's drag offers, from arbitrary bytes.
//
// The input is cut into an enter message (five words), a type-list property
// (format and bytes) and a file list. The parsing must never read past what
// it was given (the sanitizers watch) and must keep its promises: no zero
// among the types, at most the limit of types, text and file lists
// recognised exactly where their ids occur, and a file list counted the same
// however it is cut into pieces, never more items than bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/drag_offer.h"

namespace {

using toolkit::platform::DragTypeIds;
using toolkit::platform::PropertyBytes;
using toolkit::platform::UriListCounter;

void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Takes `count` bytes from the front of the input (fewer when it runs out).
struct Reader {
    const uint8_t* data;
    size_t left;
    std::vector<uint8_t> take(size_t count) {
        const size_t n = count < left ? count : left;
        std::vector<uint8_t> piece(data, data + n);
        data += n;
        left -= n;
        return piece;
    }
    uint8_t byte() {
        const auto piece = take(1);
        return piece.empty() ? 0 : piece[0];
    }
};

int32_t countInPieces(const std::vector<uint8_t>& list, size_t step) {
    UriListCounter counter;
    for (size_t at = 0; at < list.size(); at += step)
        counter.feed(list.data() + at, list.size() - at < step ? list.size() - at : step);
    return counter.count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader input{data, size};

    // The enter message.
    std::array<uint32_t, 5> words{};
    const auto wordBytes = input.take(sizeof words);
    if (!wordBytes.empty())
        std::memcpy(words.data(), wordBytes.data(), wordBytes.size());
    const auto enter = toolkit::platform::decodeDragEnter(words);

    // The type-list property: a format, then a length-prefixed run of bytes
    // (copied, so that reading past it is caught).
    const uint8_t format = input.byte();
    const size_t listBytes = size_t(input.byte()) * 4u + input.byte() % 4u;
    const std::vector<uint8_t> listCopy = input.take(listBytes);
    const bool withList = (format & 0x80u) == 0;
    PropertyBytes list{4, static_cast<uint8_t>(format & 0x7Fu), listCopy.data(), listCopy.size()};
    const auto types = toolkit::platform::dragTypesOf(enter, withList ? &list : nullptr);
    require(types.size() <= toolkit::platform::kMaxDragTypes);
    for (uint32_t type : types)
        require(type != 0);

    // Small ids so that the input can hit them.
    DragTypeIds ids;
    ids.uriList = 3;
    ids.text = {4, 5, 6, 31, 0};
    const auto offer = toolkit::platform::classifyDragTypes(types.data(), types.size(), ids);
    bool text = false, uriList = false;
    for (uint32_t type : types) {
        uriList = uriList || type == 3;
        text = text || type == 4 || type == 5 || type == 6 || type == 31;
    }
    require(offer.text == text && offer.uriList == uriList);

    // The file list: the rest, as the first piece of a converted selection
    // and then counted whole and in pieces of a size the input chooses.
    const uint8_t step = input.byte();
    const std::vector<uint8_t> uriBytes = input.take(input.left);
    const PropertyBytes firstPiece{words[0], static_cast<uint8_t>(words[1]), uriBytes.data(), uriBytes.size()};
    (void)toolkit::platform::isCountableUriList(firstPiece, words[2]);
    const int32_t whole = countInPieces(uriBytes, uriBytes.size() + 1);
    require(whole >= 0 && size_t(whole) <= uriBytes.size());
    require(countInPieces(uriBytes, size_t(step) + 1u) == whole);
    require(countInPieces(uriBytes, 1) == whole);
    return 0;
}
