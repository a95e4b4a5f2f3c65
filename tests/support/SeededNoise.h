#pragma once
// Seeded noise for test signals: std::mt19937 through the standard uniform or normal distribution,
// so a seed gives the same samples on every run and in both builds (both use libstdc++). The draw's
// precision is a parameter because it changes the samples (a double draw takes two words of the
// generator, a float draw one) and each test's figures were taken with its own.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace tovin::test {

template <class Real = float>
class SeededNoise {
public:
    // Evenly spread over [low, high).
    static SeededNoise uniform(std::uint32_t seed, Real low = Real(-1), Real high = Real(1)) {
        return SeededNoise(seed, Shape::uniform, low, high);
    }
    // Gaussian around 0; `sigma` is also the RMS.
    static SeededNoise normal(std::uint32_t seed, Real sigma) { return SeededNoise(seed, Shape::normal, 0, sigma); }

    Real operator()() { return shape == Shape::normal ? normalDraw(generator) : uniformDraw(generator); }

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
    enum class Shape { uniform, normal };

    SeededNoise(std::uint32_t seed, Shape shape, Real a, Real b)
        : generator(seed), shape(shape),
          uniformDraw(shape == Shape::uniform ? a : Real(0), shape == Shape::uniform ? b : Real(1)),
          normalDraw(0, shape == Shape::normal ? b : Real(1)) {}

    std::mt19937 generator;
    Shape shape;
    std::uniform_real_distribution<Real> uniformDraw;
    std::normal_distribution<Real> normalDraw;
};

} // namespace tovin::test
