#pragma once

#include <optional>

#include "update/PlatformInfo.h"
#include "update/UpdateJob.h"
#include "update/UpdateStatus.h"

namespace tovin::updates {

// Downloads the job's feed with one HTTPS GET from its endpoint and evaluates it: `available` or
// `upToDate` from the feed, `failed` for every failure of the exchange. Certificates are always
// verified; redirects, cookies and credentials are never used; HTTP/1.1 only; only status 200 with a JSON
// body of at most 16384 bytes is read, with no transfer coding but chunked, no content coding and at
// most 64 KiB of everything else. The job's deadline bounds the whole exchange and its cancel flag is
// honoured between steps.
//
// Background task only (it blocks for up to the job's remaining time); never throws.
UpdateStatus fetchFeed(const UpdateJob& job) noexcept;

// The running system as the feed's releases name it, with its version; empty when it cannot be read.
std::optional<PlatformInfo> runningPlatform() noexcept;

} // namespace tovin::updates
