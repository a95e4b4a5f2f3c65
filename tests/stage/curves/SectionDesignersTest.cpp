// The single-section designs at the frequencies that define them.

#include "stage/curves/SectionDesigners.h"
#include "stage/curves/SectionResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace tovin {
namespace {

// Half of this is 24000 Hz, the frequency the Nyquist cases below ask for; changing the rate means
// changing them too.
constexpr double rate = 48000.0;

// Converts hertz to radians per sample, which sectionResponse takes: at 48 kHz, 24000 Hz becomes
// pi and 0 Hz becomes 0.
float magnitude(const BiquadSection& section, double hz) {
    return sectionMagnitude(sectionResponse(section, 2.0 * std::numbers::pi * hz / rate));
}

// The section is designed while the parameter list is built, before the test body runs. The label
// serves as failure message and as test name, so labels must stay distinct after the replacement
// of characters below.
struct DesignCase {
    const char* label;
    BiquadSection section;
    double hz;
    float expected;
    float tolerance;
};

class Designs : public ::testing::TestWithParam<DesignCase> {};

TEST_P(Designs, Magnitude) {
    const DesignCase& c = GetParam();
    EXPECT_NEAR(magnitude(c.section, c.hz), c.expected, c.tolerance) << c.label;
}

// Gains are linear factors, not decibels: a shelf of 4 passes its midpoint at sqrt(4) = 2. The
// clamped peak is designed for 0 Hz but reaches its full gain at 2 Hz. For the passes, the
// magnitude at the corner equals Q, here sqrt(0.5).
INSTANTIATE_TEST_SUITE_P(
    Sections, Designs,
    ::testing::Values(
        DesignCase{"peak at centre", designPeak(rate, 1000.0, 1.0, 4.0f), 1000.0, 4.0f, 1e-5f},
        DesignCase{"peak at DC", designPeak(rate, 1000.0, 1.0, 4.0f), 0.0, 1.0f, 1e-5f},
        DesignCase{"peak at Nyquist", designPeak(rate, 1000.0, 1.0, 4.0f), 24000.0, 1.0f, 1e-5f},
        DesignCase{"peak clamped below 2 Hz", designPeak(rate, 0.0, 1.0, 4.0f), 2.0, 4.0f, 1e-3f},
        DesignCase{"low shelf at DC", designLowShelf(rate, 1000.0, 0.707, 4.0f), 0.0, 4.0f, 1e-5f},
        DesignCase{"low shelf at Nyquist", designLowShelf(rate, 1000.0, 0.707, 4.0f), 24000.0, 1.0f, 1e-5f},
        DesignCase{"high shelf at DC", designHighShelf(rate, 1000.0, 0.707, 4.0f), 0.0, 1.0f, 1e-5f},
        DesignCase{"high shelf at Nyquist", designHighShelf(rate, 1000.0, 0.707, 4.0f), 24000.0, 4.0f, 1e-5f},
        DesignCase{"shelf midpoint is sqrt(gain)", designHighShelf(rate, 1000.0, 0.707, 4.0f), 1000.0, 2.0f, 1e-5f},
        DesignCase{"low-pass corner", designLowPass(rate, 1000.0, std::sqrt(0.5)), 1000.0, 0.70710678f, 1e-6f},
        DesignCase{"low-pass at DC", designLowPass(rate, 1000.0, std::sqrt(0.5)), 0.0, 1.0f, 1e-6f},
        DesignCase{"high-pass corner", designHighPass(rate, 1000.0, std::sqrt(0.5)), 1000.0, 0.70710678f, 1e-6f},
        DesignCase{"high-pass at Nyquist", designHighPass(rate, 1000.0, std::sqrt(0.5)), 24000.0, 1.0f, 1e-6f}),
    [](const auto& info) {
        std::string name = info.param.label;
        // GoogleTest takes only letters, digits and underscores in a name, so "low-pass at DC"
        // becomes "low_pass_at_DC". The cast is needed because isalnum is undefined for negative
        // char values.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// A gain that is not positive has no amplitude: the section's A is 0, not NaN.
TEST(SectionAmplitude, NonPositiveGainGivesZero) {
    EXPECT_EQ(sectionAmplitude(-1.0f), 0.0f);
    EXPECT_EQ(sectionAmplitude(0.0f), 0.0f);
    // NaN compares false with everything, so a guard written as gain <= 0 would let it through to
    // the square root.
    EXPECT_EQ(sectionAmplitude(std::nanf("")), 0.0f);
    EXPECT_FLOAT_EQ(sectionAmplitude(9.0f), 3.0f);
}

} // namespace
} // namespace tovin
