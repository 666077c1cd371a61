// What a drag from another program offers, worked out from the words and
// properties that program sends. Everything here is untrusted data: the
// functions take whatever bytes arrived, read nothing past them, and always
// come back with an answer (never a failure). They know no window system
// library, so they can be driven with arbitrary input in tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace toolkit::platform {

// The type ids (the connection's atoms) that stand for a file list and for
// text. 0 is never a type, so an id left at 0 matches nothing.
struct DragTypeIds {
    uint32_t uriList = 0;
    // text/plain, text/plain;charset=utf-8, UTF8_STRING, STRING, TEXT
    std::array<uint32_t, 5> text{};
};

// What the offered types amount to.
struct DragOffer {
    bool text = false;     // one of the text types is offered
    bool uriList = false;  // a file list is offered
};

DragOffer classifyDragTypes(const uint32_t* types, size_t count, const DragTypeIds& ids);

// The enter message of a drag, five 32-bit words: the source window, the
// protocol version (bits 24-31) with bit 0 set when more than three types are
// offered, then up to three types (0 where unused).
struct DragEnterMessage {
    uint32_t source = 0;
    uint32_t version = 0;
    bool moreTypes = false;
    std::array<uint32_t, 3> types{};
};

DragEnterMessage decodeDragEnter(const std::array<uint32_t, 5>& words);

// A window property as the server answered it: its type, its format (8, 16
// or 32 bits per item, anything else when it is malformed) and its bytes.
struct PropertyBytes {
    uint32_t type = 0;
    uint8_t format = 0;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// At most this many types of one drag are looked at.
inline constexpr size_t kMaxDragTypes = 1024;

// The types a drag offers: those of the type-list property when the enter
// says there are more than three and the property is a list of 32-bit ids,
// otherwise the (up to three) types of the enter itself. Zeros are left out;
// at most kMaxDragTypes are kept. `typeList` may be null (no property).
std::vector<uint32_t> dragTypesOf(const DragEnterMessage& enter, const PropertyBytes* typeList);

// Counts the items of a file list (text/uri-list): one URI per line, lines
// ended by CR LF (a lone LF or CR ends a line too). A line whose first
// character other than a space or tab is '#' is a comment; empty lines and
// lines of spaces and tabs count for nothing; the last line needs no end. A
// zero byte ends the list. The list may arrive in pieces of any size: the
// count is the same however it is cut.
class UriListCounter {
public:
    void feed(const uint8_t* data, size_t size);
    // Items so far (saturates at INT32_MAX).
    int32_t count() const { return items; }

private:
    enum class Line : uint8_t { blank, item, comment };
    Line line = Line::blank;
    bool ended = false;  // a zero byte was seen
    int32_t items = 0;
};

// Whether the first piece of a converted selection holds a file list we can
// count: bytes (format 8) of a real type, not a transfer in increments
// (`incrementalType`), which is not read.
bool isCountableUriList(const PropertyBytes& firstPiece, uint32_t incrementalType);

}  // namespace toolkit::platform
