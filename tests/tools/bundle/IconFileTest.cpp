// The icon file's layout as Windows reads it: header, one directory entry per image with its size,
// byte count and offset, and the images one after another.

#include "tools/bundle/IconFile.h"

#include <gtest/gtest.h>

namespace tovin::bundle {
namespace {

std::uint32_t little(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

TEST(IconFile, DirectoryPointsAtEachImage) {
    const std::vector<IconImage> images{{256, {1, 2, 3, 4, 5}}, {48, {6, 7}}, {16, {8, 9, 10}}};
    const std::vector<std::uint8_t> file = iconFile(images);
    ASSERT_EQ(file.size(), 6u + 3u * 16u + 10u);
    EXPECT_EQ(little(file, 0, 2), 0u);
    EXPECT_EQ(little(file, 2, 2), 1u) << "an icon, not a cursor";
    EXPECT_EQ(little(file, 4, 2), 3u);
    struct Entry {
        std::uint8_t side;
        std::uint32_t bytes, offset;
    };
    const Entry expected[] = {{0, 5, 54}, {48, 2, 59}, {16, 3, 61}}; // 256 is written as 0
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t at = 6 + 16 * i;
        EXPECT_EQ(file[at], expected[i].side) << i;
        EXPECT_EQ(file[at + 1], expected[i].side) << i;
        EXPECT_EQ(little(file, at + 4, 2), 1u) << "planes";
        EXPECT_EQ(little(file, at + 6, 2), 32u) << "bits per pixel";
        EXPECT_EQ(little(file, at + 8, 4), expected[i].bytes) << i;
        EXPECT_EQ(little(file, at + 12, 4), expected[i].offset) << i;
        EXPECT_EQ(file[expected[i].offset], images[i].png.front()) << i;
    }
}

} // namespace
} // namespace tovin::bundle
