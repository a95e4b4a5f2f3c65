#pragma once

#include <ostream>

#include "update/UpdateStatus.h"

namespace tovin::updates {

// Failing expectations name the status instead of printing its bytes.
inline void PrintTo(UpdateStatus status, std::ostream* out) {
    switch (status) {
    case UpdateStatus::idle: *out << "idle"; return;
    case UpdateStatus::checking: *out << "checking"; return;
    case UpdateStatus::available: *out << "available"; return;
    case UpdateStatus::upToDate: *out << "upToDate"; return;
    case UpdateStatus::failed: *out << "failed"; return;
    }
    *out << "status " << static_cast<unsigned>(status);
}

} // namespace tovin::updates
