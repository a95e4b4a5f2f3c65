#pragma once
// The renderer's description of itself, kept in one table: every option with its argument and
// its explanation, and every exit status. --help and the manual page are both written from it, so
// neither can list an option the other lacks.

#include <span>
#include <string>
#include <string_view>

namespace tovin::render {

struct RenderHelp {
    struct Option {
        std::string_view name;     // "--amount"
        std::string_view argument; // "TEXT", empty for a switch
        std::string_view text;     // one or more sentences; '\n' breaks the --help line there
    };
    struct ExitStatus {
        int code;
        std::string_view meaning;
    };

    static std::span<const Option> options() noexcept;
    static std::span<const ExitStatus> exitStatuses() noexcept;

    // The --help text.
    static std::string helpText();
    // The manual page, in the man macros of roff. version: the renderer's, for the page's footer.
    static std::string manualPage(std::string_view version);
};

} // namespace tovin::render
