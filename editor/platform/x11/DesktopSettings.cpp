/*
 * Reads the desktop's double-click time and distance from the property its settings manager
 * publishes. readPointerSettings finds the manager through a per-screen selection, fetches the
 * property and looks up two names with findIntegerSetting, which walks the entries with a
 * bounds-checked Reader. Whatever is absent, malformed or out of range leaves the default in
 * place.
 */
#include "editor/platform/x11/DesktopSettings.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

namespace tovin::x11 {

namespace {

// A cursor over the blob. A read that would pass the end returns false and does not move, so at
// stays within the size and the subtraction bytes.size() - at cannot wrap.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes(bytes), bigEndian(bigEndian) {}

    bool skip(std::size_t count) {
        if (bytes.size() - at < count) return false;
        at += count;
        return true;
    }
    bool u8(std::uint8_t& out) {
        if (at >= bytes.size()) return false;
        out = bytes[at++];
        return true;
    }
    bool u16(std::uint16_t& out) {
        std::uint32_t v = 0;
        if (!number(2, v)) return false;
        out = static_cast<std::uint16_t>(v);
        return true;
    }
    bool u32(std::uint32_t& out) { return number(4, out); }
    bool text(std::size_t length, std::string_view& out) {
        if (bytes.size() - at < length) return false;
        // The view points into the blob, so it is valid only as long as those bytes are.
        out = std::string_view(reinterpret_cast<const char*>(bytes.data() + at), length);
        at += length;
        return true;
    }

private:
    bool number(std::size_t width, std::uint32_t& out) {
        if (bytes.size() - at < width) return false;
        out = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // Bytes are taken from the most significant down. The little-endian pair 90 01 is read
            // as index 1, then 0, giving 0x0190 = 400.
            const std::size_t k = bigEndian ? i : width - 1 - i;
            out = (out << 8) | bytes[at + k];
        }
        at += width;
        return true;
    }

    std::span<const std::uint8_t> bytes;
    bool bigEndian;
    std::size_t at = 0;
};

// Rounds up to a multiple of 4: the 19 bytes of "Net/DoubleClickTime" take up 20, so one byte is
// skipped after the name.
constexpr std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

} // namespace

std::optional<std::int32_t> findIntegerSetting(std::span<const std::uint8_t> blob, std::string_view name) noexcept {
    // The first byte gives the byte order, 0 for little-endian and 1 for big-endian.
    if (blob.empty() || blob[0] > 1) return std::nullopt;
    Reader in(blob, blob[0] == 1);
    std::uint32_t serial = 0, count = 0;
    if (!in.skip(4) || !in.u32(serial) || !in.u32(count)) return std::nullopt;
    // An exaggerated count does no harm to the walk, because the first read past the end finishes
    // it.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t type = 0;
        std::uint16_t nameLength = 0;
        std::string_view settingName;
        std::uint32_t lastChange = 0;
        if (!in.u8(type) || !in.skip(1) || !in.u16(nameLength) || !in.text(nameLength, settingName) ||
            !in.skip(padded(nameLength) - nameLength) || !in.u32(lastChange))
            return std::nullopt;
        switch (type) {
        case 0: { // integer
            std::uint32_t value = 0;
            if (!in.u32(value)) return std::nullopt;
            if (settingName == name) return static_cast<std::int32_t>(value);
            break;
        }
        case 1: { // string
            std::uint32_t length = 0;
            // The length is compared before padded rounds it up, so a huge value cannot wrap to a
            // small one where size_t has 32 bits.
            if (!in.u32(length) || length > blob.size() || !in.skip(padded(length))) return std::nullopt;
            break;
        }
        case 2: // colour: four 16-bit channels
            if (!in.skip(8)) return std::nullopt;
            break;
        // The size of an unknown type is unknown too, so the next entry cannot be found.
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

PointerSettings readPointerSettings(Display* display) noexcept {
    PointerSettings settings;
    if (display == nullptr) return settings;
    char selectionName[32];
    std::snprintf(selectionName, sizeof selectionName, "_XSETTINGS_S%d", DefaultScreen(display));
    const Atom selection = XInternAtom(display, selectionName, False);
    const Atom property = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    const Window manager = XGetSelectionOwner(display, selection);
    if (manager == None) return settings;

    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    // 64 KiB of settings is far more than any manager publishes.
    if (XGetWindowProperty(display, manager, property, 0, 16384, False, property, &type, &format, &items, &left,
                           &data) != Success)
        return settings;
    // The property counts only in its expected type and as bytes; the data is freed below either
    // way.
    if (data != nullptr && type == property && format == 8) {
        const std::span<const std::uint8_t> blob(data, items);
        // A time of 0 or of 6000 is ignored and the 400 ms default stays.
        if (auto time = findIntegerSetting(blob, "Net/DoubleClickTime"); time && *time > 0 && *time <= 5000)
            settings.doubleClickMs = static_cast<std::uint32_t>(*time);
        if (auto distance = findIntegerSetting(blob, "Net/DoubleClickDistance");
            distance && *distance >= 0 && *distance <= 100)
            settings.doubleClickDistance = *distance;
    }
    if (data != nullptr) XFree(data);
    return settings;
}

} // namespace tovin::x11
