/*
 * Reads and changes the plug-in's synthesis mode by editing its program chunk. chunkWithMode
 * fetches the chunk through effGetChunk and keeps it only if it is long enough to hold the mode
 * word and starts with the expected tag and a version of at least 2. readSynthesisMode decodes
 * that word; setSynthesisMode overwrites it and hands the whole chunk back through effSetChunk.
 */
#include "host/synthesis_mode.h"

#include <cstdint>
#include <vector>

#include "host/host_error.h"
#include "host/plugin_instance.h"

namespace {

// The program chunk from version 2 on: tag "LvxS" and version at its start,
// the mode (0 Classic, 1 Clean) at byte 88, all little-endian 32-bit numbers.
constexpr uint32_t kChunkTag = 0x4C767853u;
constexpr std::size_t kModeOffset = 88;
constexpr std::size_t kChunkWithMode = kModeOffset + 4;
const char* const kModeNames[] = {"classic", "clean"};

uint32_t read32(const std::vector<uint8_t>& bytes, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

// The plug-in's current chunk when it is one that carries a mode, else empty.
std::vector<uint8_t> chunkWithMode(PluginInstance& plugin) {
    if ((plugin.record()->flags & effFlagsProgramChunks) == 0)
        return {};
    void* data = nullptr;
    const intptr_t size = plugin.dispatch(effGetChunk, 0, 0, &data);
    // 92 bytes are needed to reach the end of the mode word at offset 88.
    if (data == nullptr || size < static_cast<intptr_t>(kChunkWithMode))
        return {};
    const auto* start = static_cast<const uint8_t*>(data);
    // Copies the bytes so the mode can be edited and handed back without writing into the memory
    // the plug-in returned.
    std::vector<uint8_t> bytes(start, start + size);
    if (read32(bytes, 0) != kChunkTag || read32(bytes, 4) < 2)
        return {};
    return bytes;
}

}  // namespace

std::string readSynthesisMode(PluginInstance& plugin) {
    const std::vector<uint8_t> chunk = chunkWithMode(plugin);
    if (chunk.empty())
        return {};
    const uint32_t mode = read32(chunk, kModeOffset);
    // A value beyond the two names is reported with its number rather than rejected.
    return mode < 2 ? kModeNames[mode] : "unknown (" + std::to_string(mode) + ")";
}

void setSynthesisMode(PluginInstance& plugin, const std::string& name) {
    uint32_t mode = 0;
    // mode ends as the name's index, or 2 when no name matches.
    while (mode < 2 && name != kModeNames[mode])
        ++mode;
    if (mode == 2)
        throw HostError("--mode " + name + ": expected classic or clean");
    std::vector<uint8_t> chunk = chunkWithMode(plugin);
    if (chunk.empty())
        throw HostError("--mode: this plug-in has no synthesis modes (its program chunk carries none)");
    for (std::size_t i = 0; i < 4; ++i)
        chunk[kModeOffset + i] = static_cast<uint8_t>(mode >> (8 * i));
    // Any answer other than 1 counts as refusal.
    if (plugin.dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()) != 1)
        throw HostError("--mode " + name + ": the plug-in refused the program with that mode");
}
