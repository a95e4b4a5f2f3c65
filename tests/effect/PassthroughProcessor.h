#pragma once
// A processor that hands its input straight back, without latency: what reaches the host is then
// the effect's and the engine's own doing.

#include <algorithm>
#include <array>

#include "engine/ChunkProcessor.h"

namespace tovin::test {

class Passthrough final : public ChunkProcessor {
public:
    bool prepare(double, int) noexcept override { return true; }
    void reset() noexcept override {}
    int latency() const noexcept override { return 0; }
    int tail() const noexcept override { return 0; }
    void process(std::array<const float*, 2> in, std::array<float*, 2> out, int count, double) noexcept override {
        for (int c = 0; c < 2; ++c)
            if (out[c] != nullptr) std::copy(in[c], in[c] + count, out[c]);
    }
};

} // namespace tovin::test
