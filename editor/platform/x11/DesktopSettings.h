#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct _XDisplay;

namespace tovin::x11 {

// The desktop's pointer settings that the editor follows, as its settings manager publishes them
// (the XSETTINGS property); defaults where no manager runs.
struct PointerSettings {
    std::uint32_t doubleClickMs = 400; // the common desktop default
    int doubleClickDistance = 5;       // pixels, in either direction
};

// Finds an integer setting in an XSETTINGS property blob. Nothing when absent, of another type, or
// when the blob is cut short or malformed.
std::optional<std::int32_t> findIntegerSetting(std::span<const std::uint8_t> blob, std::string_view name) noexcept;

// Reads the current settings of the display's default screen.
PointerSettings readPointerSettings(::_XDisplay* display) noexcept;

} // namespace tovin::x11
