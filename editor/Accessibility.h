#pragma once
// The editor's accessibility tree in platform-free terms: the client object (child 0) and its
// simple children 1 to 10. A shell maps these onto its accessibility interface (MSAA on Windows).

#include <cstdint>

namespace tovin {

namespace accessible {
inline constexpr int self = 0;
inline constexpr int knob = 1;
inline constexpr int power = 2;
inline constexpr int undo = 3;
inline constexpr int redo = 4;
inline constexpr int help = 5;
inline constexpr int userGuide = 6;
inline constexpr int reportIssue = 7;
inline constexpr int checkUpdates = 8;
inline constexpr int updateStatus = 9;
inline constexpr int download = 10;
} // namespace accessible

enum class AccessibleRole : std::uint8_t { pane, slider, checkButton, pushButton, menuItem, staticText };

// State flags (bit set).
namespace accessiblestate {
inline constexpr std::uint32_t unavailable = 1 << 0;
inline constexpr std::uint32_t focusable = 1 << 1;
inline constexpr std::uint32_t focused = 1 << 2;
inline constexpr std::uint32_t checked = 1 << 3;
inline constexpr std::uint32_t pressed = 1 << 4;
} // namespace accessiblestate

// Results as the accessibility interface reports them: success, nothing to report (S_FALSE),
// invalid argument.
enum class AccessibleResult : std::uint8_t { ok, nothing, invalidArgument };

enum class NavigateDirection : std::uint8_t { firstChild, lastChild, next, previous, other };

struct AccessibleFocus {
    enum class Kind : std::uint8_t {
        none,
        valueEntry, // the value-entry box has the focus: answer with its own accessible object
        child,
    };
    Kind kind = Kind::none;
    int child = 0;
};

} // namespace tovin
