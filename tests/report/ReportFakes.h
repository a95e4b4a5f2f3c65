#pragma once
// A shell and a clipboard that record what they were given and answer as told.

#include "report/ReportDialogModel.h"
#include "report/Shell.h"

#include <string>
#include <vector>

namespace tovin::test {

class RecordingShell final : public Shell {
public:
    explicit RecordingShell(bool accepts) : accepts_(accepts) {}

    bool open(std::string_view link) noexcept override {
        links.emplace_back(link);
        return accepts_;
    }

    std::vector<std::string> links;

private:
    bool accepts_;
};

class RecordingClipboard final : public ReportClipboard {
public:
    explicit RecordingClipboard(bool works) : works_(works) {}

    bool placeText(std::string_view text) noexcept override {
        ++calls;
        if (works_) content = text;
        return works_;
    }

    int calls = 0;
    std::string content;

private:
    bool works_;
};

} // namespace tovin::test
