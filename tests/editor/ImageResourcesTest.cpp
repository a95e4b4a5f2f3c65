// Loading the editor's artwork: every image must be there, decode and have its role's size, or the
// renderer is not made (and the editor refuses to open).

#include "editor/ImageResources.h"
#include "editor/KnobRenderer.h"

#include "FakeGraphics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tovin {
namespace {

using Failure = ImageResources::Failure;

class MapSource final : public ResourceSource {
public:
    // Starts as a complete, correctly sized set: five layers of 966 x 814, two lamps of 64 x 64
    // and the 128 x 128 environment. Later failures therefore come from the one entry a test
    // changes.
    MapSource() {
        for (int id : {49310, 49311, 49312, 49313, 49316}) files[id] = testing::fakeImage(966, 814);
        files[49314] = testing::fakeImage(64, 64);
        files[49315] = testing::fakeImage(64, 64);
        files[49317] = testing::fakeImage(128, 128);
    }
    // The span points into the string held by the map, so it is valid until that entry is erased
    // or replaced. An unknown id gives an empty span, which the cases below expect to be reported
    // as missing.
    std::span<const std::uint8_t> find(int id) noexcept override {
        const auto it = files.find(id);
        if (it == files.end()) return {};
        return {reinterpret_cast<const std::uint8_t*>(it->second.data()), it->second.size()};
    }
    std::map<int, std::string> files;
};

// Both the failure kind and the id are checked, so an error blamed on the wrong image fails too.
// Lamps may vary in size, but a 0 x 0 lamp must still be refused.
TEST(ImageResources, EachMissingBrokenOrMisfitImageStopsTheRenderer) {
    struct Case {
        int id;
        std::string bytes; // empty: the resource is missing
        Failure failure;
        const char* label;
    };
    const Case cases[] = {
        {49313, "", Failure::missing, "ring missing"},
        {49317, "", Failure::missing, "environment missing"},
        {49315, "", Failure::missing, "lamp missing"},
        {49311, "\x89PNG broken", Failure::undecodable, "albedo does not decode"},
        {49317, testing::fakeImage(64, 64), Failure::wrongSize, "environment of another size"},
        {49317, testing::fakeImage(128, 127), Failure::wrongSize, "environment one row short"},
        {49310, testing::fakeImage(965, 814), Failure::wrongSize, "background one column short"},
        {49312, testing::fakeImage(966, 815), Failure::wrongSize, "normal map one row long"},
        {49316, testing::fakeImage(483, 407), Failure::wrongSize, "material at half size"},
        {49313, testing::fakeImage(814, 966), Failure::wrongSize, "ring on its side"},
        {49314, testing::fakeImage(0, 0), Failure::wrongSize, "empty lamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::FakeFactory factory;
        MapSource source;
        // Empty bytes remove the entry altogether, so find() takes its not-found branch.
        if (c.bytes.empty())
            source.files.erase(c.id);
        else
            source.files[c.id] = c.bytes;
        const KnobRenderer::Creation created = KnobRenderer::create(factory, source);
        EXPECT_EQ(created.renderer, nullptr);
        EXPECT_EQ(created.images.failure, c.failure);
        EXPECT_EQ(created.images.id, c.id);
    }
}

TEST(ImageResources, CompleteSetMakesARendererAndLampsMayHaveAnySize) {
    testing::FakeFactory factory;
    MapSource source;
    source.files[49314] = testing::fakeImage(48, 48);
    source.files[49315] = testing::fakeImage(100, 90);
    const KnobRenderer::Creation created = KnobRenderer::create(factory, source);
    EXPECT_NE(created.renderer, nullptr);
    EXPECT_EQ(created.images.failure, Failure::none);
}

TEST(ImageResources, NoRendererWithoutItsScratchBitmaps) {
    testing::FakeFactory factory;
    // The images are all valid here, so a null renderer can only come from the factory refusing
    // bitmaps.
    factory.refuseBitmaps = true;
    MapSource source;
    EXPECT_EQ(KnobRenderer::create(factory, source).renderer, nullptr);
}

TEST(KnobRendererFrame, KnobThatCannotBeLitIsLeftOutAndTriedAgain) {
    testing::FakeFactory factory;
    MapSource source;
    auto renderer = KnobRenderer::create(factory, source).renderer;
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(factory.created.size(), 3u); // the three scratch layers
    // The knob is recognised by its destination rectangle, compared exactly. Moving or resizing
    // the knob in the layout means changing these numbers too.
    auto knobDrawn = [](const testing::RecordingCanvas& canvas) {
        for (const auto& draw : canvas.images)
            if (draw.dest.x == 315.0 && draw.dest.y == 302.0 && draw.dest.width == 352.0) return true;
        return false;
    };

    // Index 1 relies on the order in which the renderer creates its scratch layers.
    factory.created[1]->refuseLocks = true; // the turned normal map
    testing::RecordingCanvas first;
    renderer->drawPanel(first, {0.75, true, true, false});
    EXPECT_FALSE(knobDrawn(first));
    EXPECT_GE(first.images.size(), 3u) << "background, ring and lamp still draw";
    EXPECT_EQ(renderer->lightingPasses(), 0u);

    factory.created[1]->refuseLocks = false;
    testing::RecordingCanvas second;
    // The state is the same as in the first frame. A cache marked lit after the failed lock would
    // skip the pass here and leave the count at 0.
    renderer->drawPanel(second, {0.75, true, true, false});
    EXPECT_TRUE(knobDrawn(second)) << "the cache was not marked lit, so the next frame lights";
    EXPECT_EQ(renderer->lightingPasses(), 1u);
}

} // namespace
} // namespace tovin
