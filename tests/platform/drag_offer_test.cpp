// What another program's drag offers, read from bytes of any shape: file
// lists, type lists and the enter message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/drag_offer.h"
#include "tests/support/test_views.h"

namespace {

using toolkit::platform::classifyDragTypes;
using toolkit::platform::decodeDragEnter;
using toolkit::platform::DragEnterMessage;
using toolkit::platform::DragTypeIds;
using toolkit::platform::dragTypesOf;
using toolkit::platform::isCountableUriList;
using toolkit::platform::kMaxDragTypes;
using toolkit::platform::PropertyBytes;
using toolkit::platform::UriListCounter;

// Feeds the whole list in one piece and returns the counter's total.
int32_t countAtOnce(const std::string& list) {
    UriListCounter counter;
    counter.feed(reinterpret_cast<const uint8_t*>(list.data()), list.size());
    return counter.count();
}

struct UriListCase {
    const char* name;
    std::string list;
    int32_t items;
};

// Lines end at CR LF, lone LF or lone CR. Blank lines, lines of only spaces or tabs, and lines
// whose first non-blank byte is # are not counted, and a zero byte stops the count. The zero-byte
// cases construct the string with an explicit length, because the C-string constructor would stop
// at the embedded zero: 11 + 1 + 11 = 23, and 11 + 1 = 12.
const UriListCase kUriLists[] = {
    {"three lines ended by CR LF", "file:///a\r\nfile:///b\r\nfile:///c\r\n", 3},
    {"the last line needs no end", "file:///a\r\nfile:///b", 2},
    {"lone LF and lone CR end lines too", "file:///a\nfile:///b\rfile:///c", 3},
    {"empty lines are no items", "\r\n\r\nfile:///a\r\n\r\n\n\r", 1},
    {"lines of spaces and tabs are no items", "  \r\n\t\r\nfile:///a\r\n \t \r\n", 1},
    {"comments are no items", "# a comment\r\nfile:///a\r\n#file:///b\r\n", 1},
    {"a comment may follow spaces", "   # indented\r\nfile:///a\r\n", 1},
    {"a hash inside a line is part of the item", "file:///a#b\r\n", 1},
    {"a zero byte ends the list", std::string("file:///a\r\n\0file:///b\r\n", 23), 1},
    {"a trailing zero byte is no item", std::string("file:///a\r\n\0", 12), 1},
    {"nothing is no item", "", 0},
    {"ends alone are no items", "\r\n\r\n\n\r", 0},
    {"bytes of any value count as a line", "\xff\xfe\x01\r\n\x80", 2},
};

class UriListCount : public ::testing::TestWithParam<UriListCase> {};

// The counter must keep the partly read line between feed calls, since a cut can fall inside an
// item, inside a comment or between CR and LF.
TEST_P(UriListCount, CountsTheItemsWhereverTheListIsCut) {
    const UriListCase& c = GetParam();
    EXPECT_EQ(countAtOnce(c.list), c.items) << c.name;
    // Cut in two at every place, and fed byte by byte: the same count.
    for (size_t cut = 0; cut <= c.list.size(); ++cut) {
        UriListCounter counter;
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.list.data());
        counter.feed(bytes, cut);
        counter.feed(bytes + cut, c.list.size() - cut);
        EXPECT_EQ(counter.count(), c.items) << c.name << ", cut at " << cut;
    }
    // One byte per call is the smallest piece: every line end and every comment check spans calls.
    UriListCounter byByte;
    for (char ch : c.list)
        byByte.feed(reinterpret_cast<const uint8_t*>(&ch), 1);
    EXPECT_EQ(byByte.count(), c.items) << c.name << ", byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Lists, UriListCount, ::testing::ValuesIn(kUriLists), testviews::NameOfCase());

TEST(UriListCount, ANullPieceIsNothing) {
    UriListCounter counter;
    // A null pointer with a nonzero size must add nothing.
    counter.feed(nullptr, 100);
    EXPECT_EQ(counter.count(), 0);
}

// Type ids as a connection might have them.
constexpr uint32_t kUriList = 300;
constexpr uint32_t kPlain = 301;
constexpr uint32_t kUtf8 = 302;
constexpr uint32_t kString = 31;
constexpr uint32_t kImage = 400;

// Known ids are one file-list type plus five text types. 303 and 304 appear in no offered list,
// and DragTypeClass sets 303 to 0.
DragTypeIds ids() {
    DragTypeIds known;
    known.uriList = kUriList;
    known.text = {kPlain, 303, kUtf8, kString, 304};
    return known;
}

// The returned bytes point into the values vector without copying, so the vector must outlive the
// result. The size is in bytes and may be less than values.size() × 4 to model a list that arrived
// cut short.
PropertyBytes property(const std::vector<uint32_t>& values, uint8_t format, size_t size) {
    PropertyBytes bytes;
    bytes.type = 4;  // ATOM
    bytes.format = format;
    bytes.bytes = reinterpret_cast<const uint8_t*>(values.data());
    bytes.size = size;
    return bytes;
}

TEST(DragTypes, TheEnterMessageGivesSourceVersionAndTypes) {
    // The five words are the source, a word carrying the version in its top 8 bits and the
    // more-types flag in bit 0, then three type slots. (5 << 24) | 1 gives version 5 with more
    // types.
    const DragEnterMessage enter = decodeDragEnter({0x1200007, (5u << 24) | 1u, kImage, 0, kUriList});
    EXPECT_EQ(enter.source, 0x1200007u);
    EXPECT_EQ(enter.version, 5u);
    EXPECT_TRUE(enter.moreTypes);
    // The enter keeps all three slots as given, the zero included.
    EXPECT_EQ(enter.types, (std::array<uint32_t, 3>{kImage, 0, kUriList}));
    // Bit 0 clear means no further list is offered.
    EXPECT_FALSE(decodeDragEnter({1, 5u << 24, 0, 0, 0}).moreTypes);
}

struct TypeListCase {
    const char* name;
    bool moreTypes;
    bool withList;
    std::vector<uint32_t> list;
    uint8_t format;
    size_t size;  // bytes of the list that arrived
    std::vector<uint32_t> types;
};

// With more types and a 32-bit list, the list's types are used. Without the flag, or when the list
// is missing, empty or not 32-bit, the enter's slots are used with zeros dropped. For the cut
// case, 10 bytes hold 10 / 4 = 2 whole types, so kUriList is lost.
const TypeListCase kTypeLists[] = {
    {"without more types the enter's own count",
     false,
     true,
     {kImage, kUriList, kPlain, kUtf8},
     32,
     16,
     {kImage, kUriList}},
    {"with more types the list counts", true, true, {kImage, 500, 501, kUriList}, 32, 16, {kImage, 500, 501, kUriList}},
    {"a missing list leaves the enter's own", true, false, {}, 32, 0, {kImage, kUriList}},
    {"a list of 8-bit items is no list", true, true, {kImage, 500, 501, kUriList}, 8, 16, {kImage, kUriList}},
    {"a list of 16-bit items is no list", true, true, {kImage, 500, 501, kUriList}, 16, 16, {kImage, kUriList}},
    {"an empty list leaves the enter's own", true, true, {0}, 32, 4, {kImage, kUriList}},
    {"a cut last type is left out", true, true, {kImage, 500, kUriList}, 32, 10, {kImage, 500}},
    {"zeros in the list are left out", true, true, {0, kUriList, 0}, 32, 12, {kUriList}},
};

class DragTypeList : public ::testing::TestWithParam<TypeListCase> {};

TEST_P(DragTypeList, TheOfferedTypesComeFromTheRightPlace) {
    const TypeListCase& c = GetParam();
    // The enter's slots {kImage, 0, kUriList} give {kImage, kUriList} whenever the list is not
    // used.
    const DragEnterMessage enter = decodeDragEnter({7, (5u << 24) | (c.moreTypes ? 1u : 0u), kImage, 0, kUriList});
    const PropertyBytes list = property(c.list, c.format, c.size);
    // Passing nullptr models an offer whose type list could not be read at all.
    EXPECT_EQ(dragTypesOf(enter, c.withList ? &list : nullptr), c.types) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Lists, DragTypeList, ::testing::ValuesIn(kTypeLists), testviews::NameOfCase());

TEST(DragTypes, AHugeListIsCutAtTheLimit) {
    // Four times the limit of identical types plus kUriList at the end gives exactly kMaxDragTypes
    // results. This shows that repeats are kept, and that types past the limit are lost even when
    // they matter.
    std::vector<uint32_t> many(kMaxDragTypes * 4, kImage);
    many.back() = kUriList;
    const PropertyBytes list = property(many, 32, many.size() * 4);
    const auto types = dragTypesOf(decodeDragEnter({7, (5u << 24) | 1u, 0, 0, 0}), &list);
    EXPECT_EQ(types.size(), kMaxDragTypes);
}

struct ClassifyCase {
    const char* name;
    std::vector<uint32_t> types;
    bool text;
    bool uriList;
};

// "zeros match no type left unknown" checks that a 0 in the offer does not match the 0 set into
// the known text ids.
const ClassifyCase kClassify[] = {
    {"a file list", {kImage, kUriList}, false, true},
    {"text by any of its names", {kString}, true, false},
    {"text beside a file list", {kUriList, kUtf8}, true, true},
    {"neither", {kImage, 500}, false, false},
    {"nothing", {}, false, false},
    {"zeros match no type left unknown", {0}, false, false},
};

class DragTypeClass : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(DragTypeClass, TextAndFileListsAreRecognised) {
    const ClassifyCase& c = GetParam();
    DragTypeIds partlyKnown = ids();
    // Zeroing text[1] (303) models a text name with no id, and the test needs classification to
    // still work with the other text ids.
    partlyKnown.text[1] = 0;  // a name the server did not know
    const auto offer = classifyDragTypes(c.types.data(), c.types.size(), partlyKnown);
    EXPECT_EQ(offer.text, c.text) << c.name;
    EXPECT_EQ(offer.uriList, c.uriList) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Types, DragTypeClass, ::testing::ValuesIn(kClassify), testviews::NameOfCase());

TEST(DragTypes, OnlyBytesOfARealTypeAreACountableList) {
    constexpr uint32_t kIncremental = 600;
    const uint8_t data[] = {'x'};
    // The fields are type, format, bytes, size. Only the file-list type with 8-bit items counts;
    // 32-bit items, the incremental type and an empty property are refused.
    EXPECT_TRUE(isCountableUriList(PropertyBytes{kUriList, 8, data, 1}, kIncremental));
    EXPECT_FALSE(isCountableUriList(PropertyBytes{kUriList, 32, data, 1}, kIncremental)) << "32-bit items";
    EXPECT_FALSE(isCountableUriList(PropertyBytes{kIncremental, 32, data, 1}, kIncremental)) << "incremental";
    EXPECT_FALSE(isCountableUriList(PropertyBytes{kIncremental, 8, data, 1}, kIncremental)) << "incremental";
    EXPECT_FALSE(isCountableUriList(PropertyBytes{0, 0, nullptr, 0}, kIncremental)) << "no property";
}

}  // namespace
