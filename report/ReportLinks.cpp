/*
 * Builds links by appending to the maker's addresses. Each path added here begins with a slash,
 * which is why the base addresses must not end with one.
 */
#include "report/ReportLinks.h"

#include "report/MakerAddresses.h"
#include "report/ReportCatalog.h"
#include "report/percentEncode.h"
#include "report/validVersion.h"

namespace tovin {

std::string buildPublicIssueUrl(int productIndex) {
    std::string title{productDisplayName(productIndex)};
    title += " issue";
    std::string url{makerTrackerAddress()};
    url += "/issues/new?title=";
    // Product 1 gives "Tovin%20Varnel%20issue"; a raw space would not be valid in the query.
    url += percentEncode(title);
    url += "&body=";
    // Each CR LF travels as "%0D%0A", which keeps the template's line breaks.
    url += percentEncode("What happened?\r\n\r\nSteps to reproduce:\r\n");
    return url;
}

std::string buildPrivateFormUrl(int productIndex, std::string_view version, int formatIndex) {
    // Slug, checked version and format name are all plain ASCII without reserved characters, so
    // the query needs no encoding.
    std::string url{makerSiteAddress()};
    url += "/report/?product=";
    url += productSlug(productIndex);
    url += "&version=";
    url += reportedVersion(version);
    url += "&format=";
    url += formatName(formatIndex);
    return url;
}

std::string buildMailLink() {
    std::string link = "mailto:";
    link += makerSupportAddress();
    return link;
}

std::string buildProductPageUrl() {
    std::string url{makerSiteAddress()};
    // The slug is written out here, so a change to it in the product table must be repeated in
    // this line.
    url += "/#/plugins/varnel";
    return url;
}

} // namespace tovin
