#include "report/openProductPage.h"

#include "report/ReportLinks.h"

#include <exception>

namespace tovin {

void openProductPage(Shell& shell) noexcept {
    try {
        (void)shell.open(buildProductPageUrl());
    } catch (const std::exception&) {
        // Only building the address can throw (out of memory); the menu goes on without the page.
    }
}

} // namespace tovin
