/*
 * Writes the file in two passes over the same list: first the header and directory, then the PNG
 * bytes. Each directory entry states where its image starts before any image byte exists, so both
 * passes must keep the same order.
 */
#include "tools/bundle/IconFile.h"

namespace tovin::bundle {

namespace {

// Low byte first, whatever the machine's own byte order: 0x0102 goes out as 02 01.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

std::vector<std::uint8_t> iconFile(const std::vector<IconImage>& images) {
    constexpr std::uint32_t headerBytes = 6, entryBytes = 16;
    std::vector<std::uint8_t> out;
    put16(out, 0); // reserved
    put16(out, 1); // type: icon
    put16(out, static_cast<std::uint32_t>(images.size()));
    // The first image starts right after the directory. With two images that is 6 + 2 * 16 = 38;
    // if the first takes 100 bytes, the second entry gets 138.
    std::uint32_t offset = headerBytes + entryBytes * static_cast<std::uint32_t>(images.size());
    for (const IconImage& image : images) {
        const auto side = static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size); // 0 stands for 256
        out.push_back(side);
        out.push_back(side);
        out.push_back(0); // no palette
        out.push_back(0); // reserved
        put16(out, 1);    // colour planes
        put16(out, 32);   // bits per pixel
        put32(out, static_cast<std::uint32_t>(image.png.size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(image.png.size());
    }
    for (const IconImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
    return out;
}

} // namespace tovin::bundle
