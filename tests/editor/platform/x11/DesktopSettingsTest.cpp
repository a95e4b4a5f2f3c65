// The desktop's double-click settings: finding integers in the settings manager's property, and
// pairing presses into double clicks with them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/platform/x11/ClickCounter.h"
#include "editor/platform/x11/DesktopSettings.h"

namespace tovin::x11 {
namespace {

// Builds a settings property the way a settings manager writes it.
class Blob {
public:
    // The property starts with 12 bytes: the byte order (1 big endian, 0 little endian) with three
    // unused bytes, the serial, and the number of settings. countAt remembers offset 8 so that the
    // number can be rewritten later.
    explicit Blob(bool bigEndian) : bigEndian(bigEndian) {
        bytes = {static_cast<std::uint8_t>(bigEndian ? 1 : 0), 0, 0, 0};
        u32(7); // serial
        countAt = bytes.size();
        u32(0); // number of settings, patched as they are added
    }
    Blob& integer(const std::string& name, std::int32_t value) {
        header(0, name);
        u32(static_cast<std::uint32_t>(value));
        return *this;
    }
    Blob& string(const std::string& name, const std::string& value) {
        header(1, name);
        u32(static_cast<std::uint32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        pad();
        return *this;
    }
    // A colour value is four 16-bit channels, 8 bytes in all, so it needs no padding.
    Blob& colour(const std::string& name) {
        header(2, name);
        for (int i = 0; i < 4; ++i) u16(0xffff);
        return *this;
    }
    std::vector<std::uint8_t> done() const { return bytes; }

private:
    // Writes what every setting begins with: type, a filler byte, name length, padded name and
    // serial. The length is the unpadded one: "Net/DoubleClickTime" is stored as 19 and followed
    // by one zero byte.
    void header(std::uint8_t type, const std::string& name) {
        bytes.push_back(type);
        bytes.push_back(0);
        u16(static_cast<std::uint16_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        pad();
        u32(3); // last-change serial
        ++count;
        patchCount();
    }
    void pad() {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    // Overwrites bytes that must already exist, so u16 and u32 grow the vector first. The value 7
    // in four bytes becomes 00 00 00 07 in big endian and 07 00 00 00 in little endian.
    void put(std::uint32_t v, int width, std::size_t at) {
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> shift);
        }
    }
    void u16(std::uint16_t v) {
        bytes.resize(bytes.size() + 2);
        put(v, 2, bytes.size() - 2);
    }
    void u32(std::uint32_t v) {
        bytes.resize(bytes.size() + 4);
        put(v, 4, bytes.size() - 4);
    }
    // Runs after each added setting, so done() can be called at any point and the number matches
    // the entries.
    void patchCount() { put(count, 4, countAt); }

    bool bigEndian;
    std::vector<std::uint8_t> bytes;
    std::size_t countAt = 0;
    std::uint32_t count = 0;
};

TEST(DesktopSettings, FindsTheIntegerPastOtherSettingsInEitherByteOrder) {
    for (bool bigEndian : {false, true}) {
        // The wanted integers come last, so the search must step over a string whose name and
        // value both need padding and over a colour. A wrong step would miss them.
        const auto blob = Blob(bigEndian)
                              .string("Net/ThemeName", "Adwaita")
                              .colour("Gtk/Colour")
                              .integer("Net/CursorBlinkTime", 1200)
                              .integer("Net/DoubleClickTime", 250)
                              .done();
        EXPECT_EQ(findIntegerSetting(blob, "Net/DoubleClickTime"), 250) << "big endian " << bigEndian;
        EXPECT_EQ(findIntegerSetting(blob, "Net/CursorBlinkTime"), 1200);
        EXPECT_EQ(findIntegerSetting(blob, "Net/DoubleClickDistance"), std::nullopt);
    }
}

TEST(DesktopSettings, RefusesWhatIsNotAnIntegerOrIsCutShort) {
    const auto blob = Blob(false).string("Net/DoubleClickTime", "250").integer("Net/DoubleClickDistance", 8).done();
    EXPECT_EQ(findIntegerSetting(blob, "Net/DoubleClickTime"), std::nullopt) << "a string of that name is no answer";
    EXPECT_EQ(findIntegerSetting(blob, "Net/DoubleClickDistance"), 8);

    const auto whole = Blob(false).integer("Net/DoubleClickTime", 250).done();
    // Tries each length from empty to one byte short of the whole 44. Each cut is a vector of its
    // own, so a read past its end also leaves the buffer and a memory checker can see it.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(findIntegerSetting(cut, "Net/DoubleClickTime"), std::nullopt) << length << " bytes";
    }
    std::vector<std::uint8_t> badOrder = whole;
    badOrder[0] = 2;
    EXPECT_EQ(findIntegerSetting(badOrder, "Net/DoubleClickTime"), std::nullopt);
    // A string that claims to be longer than the whole property ends the search safely.
    auto lying = Blob(false).string("A", "xxxx").integer("Net/DoubleClickTime", 250).done();
    // The offset is 12 bytes of header, 4 of type and name length, 4 of padded name and 4 of
    // serial, which reaches the string's length. Setting its lowest and highest bytes turns 4 into
    // 0x7f0000ff, about 2.1 billion.
    lying[4 + 8 + 4 + 4 + 4] = 0xff;
    lying[4 + 8 + 4 + 4 + 4 + 3] = 0x7f;
    EXPECT_EQ(findIntegerSetting(lying, "Net/DoubleClickTime"), std::nullopt);
}

TEST(ClickCounter, PairsPressesWithinTheDesktopsIntervalAndDistance) {
    struct Press {
        unsigned button;
        int x, y;
        std::uint32_t timeMs;
        bool isDouble;
    };
    struct Case {
        const char* label;
        std::vector<Press> presses;
    };
    // With 400 ms and a distance of 5, a gap of exactly 400 still pairs while 401 doesn't, and a
    // move of 6 is too far. Across the clock's wrap, 0x40 minus 0xffffff00 in unsigned 32-bit
    // arithmetic is 0x140, or 320 ms, so that pair counts. A completed pair is used up, so the
    // third press stands alone.
    const Case cases[] = {
        {"quick second press", {{1, 10, 10, 1000, false}, {1, 11, 12, 1300, true}}},
        {"just inside the interval", {{1, 10, 10, 1000, false}, {1, 10, 10, 1400, true}}},
        {"too slow", {{1, 10, 10, 1000, false}, {1, 10, 10, 1401, false}}},
        {"too far", {{1, 10, 10, 1000, false}, {1, 16, 10, 1100, false}}},
        {"another button", {{3, 10, 10, 1000, false}, {1, 10, 10, 1100, false}}},
        {"a third press starts anew", {{1, 10, 10, 1000, false}, {1, 10, 10, 1100, true}, {1, 10, 10, 1200, false}}},
        {"the server clock wraps", {{1, 10, 10, 0xffffff00u, false}, {1, 10, 10, 0x40, true}}},
    };
    for (const Case& c : cases) {
        // A new counter for each case keeps its last press from pairing with the first press of
        // the next one.
        ClickCounter clicks(PointerSettings{400, 5});
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            const Press& p = c.presses[i];
            EXPECT_EQ(clicks.press(p.button, p.x, p.y, p.timeMs), p.isDouble) << c.label << ", press " << i;
        }
    }
}

} // namespace
} // namespace tovin::x11
