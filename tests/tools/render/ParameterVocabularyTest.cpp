// One vocabulary for every place a user names a parameter and a value: the product and another
// effect, titles and short titles in any letter case, switch words, the plug-in's own words,
// units, '%' and numbers beyond the range, each refusal naming what the parameter takes.

#include "tools/render/ParameterVocabulary.h"

#include <gtest/gtest.h>

#include <memory>

namespace tovin::render {
namespace {

// Checks how names and value texts typed by a user become normalized parameter values, for two
// different plug-in bundles. Each test is a table of these rows handed to check(), which loads the
// bundle, builds one vocabulary on it and resolves every row in two steps: the name to a
// parameter, then the text to a value for that parameter. A row without a normalized value expects
// a refusal at either step, and its message must appear in the error.
struct Case {
    const char* name;
    const char* text;
    std::optional<double> normalized; // nullopt: refused
    const char* message;              // part of the refusal, or of the name's refusal
};

void check(const std::string& bundle, std::span<const Case> cases) {
    std::string error;
    const std::unique_ptr<RenderPlugin> plugin = RenderPlugin::load(bundle, error);
    // Ends only this function, not the calling test; the callers do nothing after check(), so no
    // later step relies on the plug-in.
    ASSERT_TRUE(plugin) << error;
    ParameterVocabulary vocabulary(*plugin);
    for (const Case& c : cases) {
        const std::string label = std::string(c.name) + "=" + c.text;
        // The string is reused across rows, so a message left by an earlier refusal could
        // otherwise satisfy a later one.
        error.clear();
        const ParameterDescription* parameter = vocabulary.find(c.name, error);
        // The name itself was refused, which is right only for rows that expect no value; there is
        // no parameter to read the text against.
        if (parameter == nullptr) {
            EXPECT_FALSE(c.normalized) << label << ": " << error;
            EXPECT_NE(error.find(c.message), std::string::npos) << label << ": " << error;
            continue;
        }
        const std::optional<double> value = vocabulary.value(*parameter, c.text, error);
        if (c.normalized) {
            ASSERT_TRUE(value) << label << ": " << error;
            EXPECT_NEAR(*value, *c.normalized, 1e-9) << label;
        } else {
            EXPECT_FALSE(value) << label << " gave " << value.value_or(-1.0);
            EXPECT_NE(error.find(c.message), std::string::npos) << label << ": " << error;
        }
    }
}

TEST(ParameterVocabulary, ReadsTheProductsKnobAndSwitch) {
    // The knob's -100 .. +100 maps linearly onto 0 .. 1: +40 gives (40 + 100) / 200 = 0.7, and 50%
    // gives 150 / 200 = 0.75. Values outside the range are refused, not clipped.
    const Case cases[] = {
        {"Varnel", "Auto", 0.5, ""},
        {"varnel", "auto", 0.5, ""},
        {"amount", "+40", 0.7, ""},
        {"AMOUNT", "-100", 0.0, ""},
        {"Varnel", "100", 1.0, ""},
        {"Varnel", "50%", 0.75, ""},
        {"Varnel", "-50 %", 0.25, ""},
        {"Varnel", "150", std::nullopt, "Varnel takes -100 .. +100 or Auto, not '150'"},
        {"Varnel", "150%", std::nullopt, "takes -100 .. +100"},
        {"Varnel", "-100.5", std::nullopt, "takes -100 .. +100"},
        {"Varnel", "loud", std::nullopt, "Varnel does not take 'loud' (it takes -100 .. +100 or Auto)"},
        {"Bypass", "On", 1.0, ""},
        {"bypass", "on", 1.0, ""},
        {"Bypass", "TRUE", 1.0, ""},
        {"Bypass", "1", 1.0, ""},
        {"Bypass", "off", 0.0, ""},
        {"BYPASS", "False", 0.0, ""},
        {"Bypass", "0", 0.0, ""},
        {"Bypass", "maybe", std::nullopt, "Bypass does not take 'maybe' (it takes Off, On)"},
        {"Bypass", "2", std::nullopt, "Bypass does not take '2'"},
        {"Mix", "50", std::nullopt, "Tovin Varnel has no parameter 'Mix' (it has: Varnel, Bypass)"},
    };
    check(TOVIN_TEST_BUNDLE_PATH, cases);
}

TEST(ParameterVocabulary, ReadsAnotherEffectsTitlesShortTitlesUnitsAndWords) {
    // Gain runs from -24 to 24 dB, so -6 gives (-6 + 24) / 48 = 0.375 and +12 gives 36 / 48 =
    // 0.75. "Lvl" reaches the same parameter, and the unit may be left out or written in another
    // letter case.
    const Case cases[] = {
        {"Gain", "-6", 0.375, ""},
        {"gain", "-6 dB", 0.375, ""},
        {"Lvl", "+12", 0.75, ""},
        {"lvl", "24 db", 1.0, ""},
        {"Gain", "30", std::nullopt, "Gain takes -24.0 dB .. 24.0 dB, not '30'"},
        {"Gain", "-24.5 dB", std::nullopt, "not '-24.5 dB'"},
        {"Gain", "loud", std::nullopt, "Gain does not take 'loud'"},
        {"Polarity", "Inverted", 1.0, ""},
        {"polarity", "normal", 0.0, ""},
        {"Polarity", "on", 1.0, ""},
        {"Polarity", "sideways", std::nullopt, "(it takes Normal, Inverted)"},
        {"Volume", "-6", std::nullopt, "Test Gain has no parameter 'Volume' (it has: Gain, Polarity)"},
        // Only this effect's own parameters answer to the renderer's role names.
        {"bypass", "on", std::nullopt, "has no parameter 'bypass'"},
    };
    check(TOVIN_TEST_GAIN_BUNDLE_PATH, cases);
}

} // namespace
} // namespace tovin::render
