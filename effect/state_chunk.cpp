/*
 * Serialises StoredSettings into a fixed-size little-endian block and reads it back. Encoding
 * writes, in order: tag, version, four shifts, four volumes, four band limits, the discrete value,
 * a 28-byte zero-padded name and the synthesis mode. Decoding reads the same order and accepts the
 * current version or version 1, which ends before the mode. It checks each field into a local
 * copy, so `out` changes only on success.
 */
#include "effect/state_chunk.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Appends fields at a running offset with no bounds check, so callers must write no more than the
// chunk holds.
class Writer {
public:
    explicit Writer(StateChunk& block) : bytes(block) {}
    void u32(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            // Least significant byte first, whatever the machine's byte order; e.g. 0x11223344 is
            // stored as 44 33 22 11.
            bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
    // Floats are stored as their bit pattern, so NaN and infinities survive encoding;
    // decodeStateChunk rejects them.
    void f32(float value) { u32(std::bit_cast<uint32_t>(value)); }
    void text(const char* value, std::size_t field) {
        for (std::size_t i = 0; i < field; ++i) {
            bytes[at++] = static_cast<uint8_t>(value[i]);
        }
    }

private:
    StateChunk& bytes;
    std::size_t at = 0;
};

// Mirror of Writer over raw bytes. It checks no length, so decodeStateChunk must verify the size
// before any read.
class Reader {
public:
    explicit Reader(const uint8_t* block) : bytes(block) {}
    uint32_t u32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(bytes[at++]) << (8 * i);
        }
        return value;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    // Returns a pointer to the next `count` bytes and moves past them without copying.
    const uint8_t* take(std::size_t count) {
        const uint8_t* start = bytes + at;
        at += count;
        return start;
    }

private:
    const uint8_t* bytes;
    std::size_t at = 0;
};

constexpr std::size_t kNameField = 28;

}  // namespace

StateChunk encodeStateChunk(const StoredSettings& settings) {
    StateChunk block{};
    Writer out(block);
    out.u32(kStateChunkTag);
    out.u32(kStateChunkVersion);
    for (float shift : settings.semitones)
        out.f32(shift);
    for (float volume : settings.volumes)
        out.f32(volume);
    for (int32_t limit : settings.bandLimits)
        out.i32(limit);
    out.i32(settings.discrete);
    char name[kNameField] = {};
    // Copies all but programName's last byte into the zeroed field, so every byte after the copied
    // ones stays zero.
    std::memcpy(name, settings.programName.data(), settings.programName.size() - 1);
    out.text(name, kNameField);
    out.i32(static_cast<int32_t>(settings.mode));
    return block;
}

bool decodeStateChunk(const void* data, std::size_t size, StoredSettings& out) {
    if (data == nullptr || (size != kStateChunkSize && size != kStateChunkVersion1Size)) {
        return false;
    }
    Reader in(static_cast<const uint8_t*>(data));
    const uint32_t tag = in.u32();
    const uint32_t version = in.u32();
    // The size must match the stated version, so a version 1 header in a full-size block, or the
    // reverse, is rejected.
    const std::size_t sizeOfVersion = version == 1 ? kStateChunkVersion1Size : kStateChunkSize;
    if (tag != kStateChunkTag || (version != 1 && version != kStateChunkVersion) || size != sizeOfVersion) {
        return false;
    }
    // A rejection part-way leaves `out` untouched; for version 1, read.mode keeps its default.
    StoredSettings read;
    for (float& shift : read.semitones) {
        shift = in.f32();
        if (!std::isfinite(shift))
            return false;
    }
    for (float& volume : read.volumes) {
        volume = in.f32();
        if (!std::isfinite(volume))
            return false;
    }
    for (int32_t& limit : read.bandLimits) {
        limit = in.i32();
        if (limit < 0 || limit > kTopLimitHz)
            return false;
    }
    read.discrete = in.i32();
    const uint8_t* name = in.take(kNameField);
    // The name must end within its 24 characters, and nothing may follow it.
    const auto* end = static_cast<const uint8_t*>(std::memchr(name, 0, read.programName.size()));
    if (end == nullptr) {
        return false;
    }
    for (const uint8_t* p = end; p < name + kNameField; ++p) {
        if (*p != 0)
            return false;
    }
    std::memcpy(read.programName.data(), name, read.programName.size());
    if (version >= 2) {
        const int32_t mode = in.i32();
        if (!isSynthesisMode(mode))
            return false;
        read.mode = static_cast<SynthesisMode>(mode);
    }
    out = read;
    return true;
}
