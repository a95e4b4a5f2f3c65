#pragma once

#include "editor/UpdateCheck.h"

namespace tovin {

// An update check the view owns and destroys with itself (the core's interface is not for deleting).
class OwnedUpdateCheck : public UpdateCheck {
public:
    virtual ~OwnedUpdateCheck() = default;
};

} // namespace tovin
