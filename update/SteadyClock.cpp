#include "update/SteadyClock.h"

#include "update/UpdateJob.h"

namespace tovin::updates {
namespace {

struct RealClock final : SteadyClock {
    std::int64_t nowNs() const noexcept override { return steadyNowNs(); }
};

} // namespace

std::shared_ptr<const SteadyClock> SteadyClock::real() noexcept {
    // Lives as long as the module, which every task keeps loaded: an owner-less pointer to it needs
    // no allocation and no count.
    static const RealClock clock;
    return std::shared_ptr<const SteadyClock>(std::shared_ptr<void>(), &clock);
}

} // namespace tovin::updates
