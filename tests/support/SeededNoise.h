#pragma once
// Seeded noise for test signals: std::mt19937 through the standard uniform or normal distribution,
// so a seed gives the same samples on every run and in both builds (both use libstdc++). The draw's
// precision is a parameter because it changes the samples (a double draw takes two words of the
// generator, a float draw one) and each test's figures were taken with its own. The renderer's
// tests draw from the small 32-bit congruential generator instead, scaling its top 24 bits.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace tovin::test {

// The classic 32-bit constants: each step's state is the draw.
using Congruential32 = std::linear_congruential_engine<std::uint32_t, 1664525u, 1013904223u, 0u>;

template <class Real = float, class Engine = std::mt19937>
class SeededNoise {
public:
    // Evenly spread over [low, high).
    static SeededNoise uniform(std::uint32_t seed, Real low = Real(-1), Real high = Real(1)) {
        return SeededNoise(seed, Shape::uniform, low, high);
    }
    // Gaussian around 0; `sigma` is also the RMS.
    static SeededNoise normal(std::uint32_t seed, Real sigma) { return SeededNoise(seed, Shape::normal, 0, sigma); }
    // Over [low, high) in 2^24 even steps: the top 24 bits of each 32-bit draw, scaled directly.
    static SeededNoise topBits(std::uint32_t seed, Real low, Real high) {
        return SeededNoise(seed, Shape::topBits, low, high);
    }

    Real operator()() {
        if (shape == Shape::normal) return normalDraw(generator);
        if (shape == Shape::uniform) return uniformDraw(generator);
        const auto top = static_cast<std::uint32_t>(generator()) >> 8;
        return low + (high - low) * (static_cast<Real>(top) / Real(16777216)); // 2^24
    }

    // The next `count` draws, as float.
    std::vector<float> samples(std::size_t count) {
        std::vector<float> out(count);
        for (float& v : out) v = static_cast<float>((*this)());
        return out;
    }

    // `rows` channels of `length` draws each, one channel after the other.
    std::vector<std::vector<float>> rows(std::size_t rows, std::size_t length) {
        std::vector<std::vector<float>> out;
        out.reserve(rows);
        for (std::size_t r = 0; r < rows; ++r) out.push_back(samples(length));
        return out;
    }

private:
    enum class Shape { uniform, normal, topBits };

    SeededNoise(std::uint32_t seed, Shape shape, Real a, Real b)
        : generator(seed), shape(shape),
          uniformDraw(shape == Shape::uniform ? a : Real(0), shape == Shape::uniform ? b : Real(1)),
          normalDraw(0, shape == Shape::normal ? b : Real(1)), low(a), high(b) {}

    Engine generator;
    Shape shape;
    std::uniform_real_distribution<Real> uniformDraw;
    std::normal_distribution<Real> normalDraw;
    Real low, high;
};

} // namespace tovin::test
