// Bitmap resources read from the module's resource section.
#include <windows.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/module_resources.h"

namespace toolkit::platform {

namespace {

// Byte sizes of the file header that a bitmap resource lacks and of the smallest info header that
// pixelOffset reads.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

// Bitmap headers are little-endian, so fields are assembled byte by byte, whatever the host's
// order.
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void write32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// The file header's offset to the pixels: the info header, the colour masks
// of a 40-byte header with bit fields, and the palette.
uint32_t pixelOffset(const uint8_t* info, size_t size) {
    const uint32_t infoSize = read32(info);
    const uint32_t bitCount = uint32_t(info[14]) | (uint32_t(info[15]) << 8);
    const uint32_t compression = read32(info + 16);
    uint32_t colours = read32(info + 32);
    // A zero palette count means the full palette for 8 bits or fewer; for example, 8-bit pixels
    // with a 40-byte header give 14 + 40 + 256 * 4 = 1078.
    if (colours == 0 && bitCount <= 8)
        colours = 1u << bitCount;
    uint64_t offset = kFileHeaderSize + uint64_t(infoSize) + uint64_t(colours) * 4;
    if (infoSize == kInfoHeaderSize && compression == 3 /* bit fields */)
        offset += 12;
    // 0 means the offset would lie past the end of the rebuilt file, and the caller takes it as
    // failure.
    return offset > kFileHeaderSize + size ? 0 : uint32_t(offset);
}

}  // namespace

ResourceBytes readModuleBitmap(void* module, int32_t resourceId) {
    static std::mutex mutex;
    // Entries are never erased, so returned pointers stay valid for the program's life; a failed
    // lookup is stored as an empty vector and is not tried again.
    static std::map<std::pair<void*, int32_t>, std::vector<uint8_t>> files;
    std::lock_guard<std::mutex> lock(mutex);
    auto key = std::make_pair(module, resourceId);
    auto found = files.find(key);
    if (found == files.end()) {
        std::vector<uint8_t> file;
        HMODULE handle = static_cast<HMODULE>(module);
        // Resource type 2 is the standard bitmap type.
        HRSRC resource = handle ? FindResourceA(handle, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(2)) : nullptr;
        HGLOBAL loaded = resource ? LoadResource(handle, resource) : nullptr;
        const auto* dib = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
        const size_t size = resource ? SizeofResource(handle, resource) : 0;
        // The resource must hold at least the 40 header bytes that pixelOffset reads.
        if (dib && size >= kInfoHeaderSize) {
            if (const uint32_t offset = pixelOffset(dib, size)) {
                file.resize(kFileHeaderSize + size);
                file[0] = 'B';
                file[1] = 'M';
                // The file size field is the whole rebuilt file: the 14-byte header plus the
                // resource.
                write32(&file[2], uint32_t(file.size()));
                write32(&file[10], offset);
                std::copy(dib, dib + size, file.begin() + kFileHeaderSize);
            }
        }
        found = files.emplace(key, std::move(file)).first;
    }
    if (found->second.empty())
        return ResourceBytes{};
    return ResourceBytes{found->second.data(), found->second.size()};
}

}  // namespace toolkit::platform
