// The drag offer: type lists and file lists from another program, read with
// bounds.
#include "platform/drag_offer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace toolkit::platform {

DragOffer classifyDragTypes(const uint32_t* types, size_t count, const DragTypeIds& ids) {
    DragOffer offer;
    if (!types)
        return offer;
    // A null list gives an offer with both flags false, whatever the count.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t type = types[i];
        // Zero is skipped so that an id in DragTypeIds still left at 0 can never match an unused
        // slot.
        if (type == 0)
            continue;
        if (type == ids.uriList)
            offer.uriList = true;
        // Every text id is checked, so any one of them that matches sets the text flag.
        for (uint32_t text : ids.text)
            if (type == text)
                offer.text = true;
    }
    return offer;
}

DragEnterMessage decodeDragEnter(const std::array<uint32_t, 5>& words) {
    DragEnterMessage enter;
    enter.source = words[0];
    // For example, a second word of 0x05000001 gives version 5 with more types; 0x05000000 gives
    // version 5 with three types at most.
    enter.version = words[1] >> 24;
    enter.moreTypes = (words[1] & 1u) != 0;
    enter.types = {words[2], words[3], words[4]};
    return enter;
}

std::vector<uint32_t> dragTypesOf(const DragEnterMessage& enter, const PropertyBytes* typeList) {
    std::vector<uint32_t> types;
    if (enter.moreTypes && typeList && typeList->format == 32 && typeList->bytes) {
        // The size is cut to whole 32-bit ids: a 10-byte property yields 2 types, and the last 2
        // bytes are ignored.
        const size_t listed = std::min(typeList->size / 4u, kMaxDragTypes);
        types.reserve(listed);
        for (size_t i = 0; i < listed; ++i) {
            uint32_t type;
            // The bytes are copied rather than cast, because the property's buffer need not be
            // aligned for uint32_t.
            std::memcpy(&type, typeList->bytes + i * 4u, sizeof type);
            if (type != 0)
                types.push_back(type);
        }
        // A list holding only zeros counts as no list, so the enter's own types are used instead.
        if (!types.empty())
            return types;
    }
    // No usable list: the enter's own types are the first three of the offer.
    for (uint32_t type : enter.types)
        if (type != 0)
            types.push_back(type);
    return types;
}

void UriListCounter::feed(const uint8_t* data, size_t size) {
    // After a zero byte, every later piece is ignored.
    if (!data || ended)
        return;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (c == 0) {
            ended = true;
            return;
        }
        // The line state lives in the object, not in the loop, so a CR or LF that ends one piece
        // still starts the next piece at a new line.
        if (c == '\r' || c == '\n') {
            line = Line::blank;
            continue;
        }
        // Only the first character of a line other than a space or tab decides its kind; the rest
        // of an item or comment line is skipped. For example, "a\r\n  #x\n\nb" counts 2.
        if (line != Line::blank || c == ' ' || c == '\t')
            continue;
        if (c == '#') {
            line = Line::comment;
        } else {
            line = Line::item;
            if (items < std::numeric_limits<int32_t>::max())
                ++items;
        }
    }
}

bool isCountableUriList(const PropertyBytes& firstPiece, uint32_t incrementalType) {
    // Format 8 means a list of bytes; a type of 0 means the conversion gave nothing.
    return firstPiece.format == 8 && firstPiece.type != 0 && firstPiece.type != incrementalType;
}

}  // namespace toolkit::platform
