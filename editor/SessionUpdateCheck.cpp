#include "editor/SessionUpdateCheck.h"

namespace tovin {

bool SessionUpdateCheck::start() noexcept {
    try {
        return session.start(updates::runningBuildRequest());
    } catch (...) {
        // The request's copy of its name may fail to allocate; the editor then shows the failure.
        return false;
    }
}

} // namespace tovin
