#pragma once
// A Windows icon file (.ico) holding PNG-compressed images, one per size, as Windows Explorer has
// read them since Vista: a 6-byte header, a 16-byte directory entry per image, then the images.

#include <cstdint>
#include <vector>

namespace tovin::bundle {

struct IconImage {
    int size = 0;                   // width and height in pixels, 1 to 256
    std::vector<std::uint8_t> png;  // the encoded image
};

std::vector<std::uint8_t> iconFile(const std::vector<IconImage>& images);

} // namespace tovin::bundle
