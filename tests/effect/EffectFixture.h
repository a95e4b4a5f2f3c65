#pragma once

#include <gtest/gtest.h>

#include "effect/Effect.h"

namespace tovin::test {

// A freshly created, initialised effect, as a host holds it after instance creation.
class EffectFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Steinberg::FUnknown* const created = Effect::createInstance(nullptr);
        ASSERT_NE(created, nullptr);
        // createInstance hands out the IComponent face; the object behind it is the Effect.
        effect = static_cast<Effect*>(static_cast<Steinberg::Vst::IComponent*>(created));
        ASSERT_EQ(effect->initialize(nullptr), Steinberg::kResultOk);
    }
    void TearDown() override {
        if (effect == nullptr) return;
        effect->terminate();
        effect->release();
    }

    Effect* effect = nullptr;
};

} // namespace tovin::test
