/*
 * Joins fixed labels with catalogue values; the version passes through reportedVersion, as in the
 * private form link, so both show the same one.
 */
#include "report/buildReportText.h"

#include "report/ReportCatalog.h"
#include "report/validVersion.h"

namespace tovin {

std::string buildReportText(int productIndex, std::string_view version, int formatIndex) {
    std::string text = "Plugin: ";
    text += productDisplayName(productIndex);
    text += "\r\nVersion: ";
    text += reportedVersion(version);
    text += "\r\nFormat: ";
    text += formatName(formatIndex);
    return text;
}

} // namespace tovin
