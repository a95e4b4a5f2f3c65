#pragma once
// The system's shell as the report dialog and the help menu use it: hand over a web or mail link
// to be opened by whatever program the user has chosen for it. The plug-in itself sends nothing.

#include <string_view>

namespace tovin {

class Shell {
public:
    virtual ~Shell() = default;

    // Opens the link (the "open" verb); true when the system accepted it. Called on the UI thread.
    virtual bool open(std::string_view link) noexcept = 0;
};

} // namespace tovin
