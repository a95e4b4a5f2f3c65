#pragma once
// Benchmark arguments: every rate the signal path supports, read from its limits, so a rate added
// there is measured without touching the benchmarks.

#include "stage/StageLimits.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace tovin::bench {

inline void everySupportedRate(benchmark::internal::Benchmark* benchmark) {
    for (const double rate : supportedSampleRates) benchmark->Arg(static_cast<std::int64_t>(rate));
}

} // namespace tovin::bench
