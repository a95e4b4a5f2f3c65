// The stroked lettering: its path language, the glyph table and the layout of a line of text.

#include "editor/GlyphText.h"

#include "FakeGraphics.h"

#include <gtest/gtest.h>

#include <string>

namespace tovin {
namespace {

using Verb = Path::Verb;

TEST(GlyphText, EveryGlyphOfTheTableParses) {
    ASSERT_EQ(GlyphText::glyphs().size(), 21u);
    for (const GlyphText::Glyph& g : GlyphText::glyphs()) {
        SCOPED_TRACE(std::string(1, g.character));
        const auto path = GlyphText::parse(g.path);
        ASSERT_TRUE(path.has_value());
        // Every glyph sits in the band the layout centres on.
        const RectF b = path->bounds();
        EXPECT_GE(b.y, 0.8);
        EXPECT_LE(b.y + b.height, 11.7);
        EXPECT_LE(b.x + b.width, g.advance);
    }
    EXPECT_TRUE(GlyphText::create().has_value());
}

TEST(GlyphText, PathLanguage) {
    struct Case {
        const char* path;
        std::vector<Verb> verbs;
        std::vector<PointF> points;
        const char* label;
    };
    const Case cases[] = {
        {"M1 7H6.9", {Verb::moveTo, Verb::lineTo}, {{1, 7}, {6.9, 7}}, "one open figure, one horizontal line"},
        {"M.9 11.6 4.45 1.1", {Verb::moveTo, Verb::lineTo}, {{0.9, 11.6}, {4.45, 1.1}}, "pairs after M are lines"},
        {"M1 2V5 7", {Verb::moveTo, Verb::lineTo, Verb::lineTo}, {{1, 2}, {1, 5}, {1, 7}}, "V repeats"},
        {"M0,0L1,2,3,4", {Verb::moveTo, Verb::lineTo, Verb::lineTo}, {{0, 0}, {1, 2}, {3, 4}}, "commas separate"},
        {"M0 0Q3 6 6 0", {Verb::moveTo, Verb::cubicTo}, {{0, 0}, {2, 4}, {4, 4}, {6, 0}}, "quadratic as its cubic"},
        {"M1 1H3Z", {Verb::moveTo, Verb::lineTo, Verb::close}, {{1, 1}, {3, 1}}, "closed figure"},
        {"M1 1H3ZV4",
         {Verb::moveTo, Verb::lineTo, Verb::close, Verb::moveTo, Verb::lineTo},
         {{1, 1}, {3, 1}, {1, 1}, {1, 4}},
         "after Z lines go on from the figure's start"},
        {"M-1e1 2.5e-1", {Verb::moveTo}, {{-10, 0.25}}, "minus and exponents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = GlyphText::parse(c.path);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(std::vector<Verb>(path->verbs().begin(), path->verbs().end()), c.verbs);
        ASSERT_EQ(path->points().size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(path->points()[i].x, c.points[i].x, 1e-12) << i;
            EXPECT_NEAR(path->points()[i].y, c.points[i].y, 1e-12) << i;
        }
    }
}

TEST(GlyphText, MalformedPathsHaveNoPath) {
    std::string endless = "M0 0";
    for (int i = 0; i < 1100; ++i) endless += " L1 1";
    const std::string cases[] = {
        "M1 7H6.9Z 5", // a bare number after Z
        "5 5",         // a number where a command is needed
        "M1 2X3",      // an unknown command
        "m1 2",        // relative commands are not part of the language
        "M1",          // a missing coordinate
        "M1 2L",       // a command without its numbers
        "M1 2LH3",     // the same, followed by another command
        "M1 2L3 .",    // a number that does not parse
        "M1 2Q1 2 3",  // a curve one number short
        "L1 2",        // drawing before the first move
        "M1 2 3",      // an odd coordinate after the move
        "",            // nothing at all
        "M1 2L+3 4",   // only a minus may lead a number
        endless,       // more than 2048 steps
    };
    for (const std::string& path : cases) EXPECT_FALSE(GlyphText::parse(path).has_value()) << '"' << path << '"';
    // The step bound leaves room for any real glyph: a long but reasonable path still parses.
    std::string longer = "M0 0";
    for (int i = 0; i < 600; ++i) longer += " L1 1";
    EXPECT_TRUE(GlyphText::parse(longer).has_value());
}

TEST(GlyphText, LayoutWidths) {
    struct Case {
        const char* text;
        const GlyphText::Style* style;
        double width;
        const char* label;
    };
    const Case cases[] = {
        {"Auto", &GlyphText::valueStyle, 9.6 + 7.7 + 5.7 + 7.7 + 3 * 0.55, "A, u, t, o: 32.35"},
        {"-12.5", &GlyphText::valueStyle, 8.1 + 6.0 + 8.1 + 3.2 + 8.1 + 4 * 0.55, "five glyphs"},
        {"OFF", &GlyphText::labelStyle, 9.0 + 7.7 + 7.7 + 2 * 1.35, "label spacing"},
        {"+ 1", &GlyphText::valueStyle, 8.1 + 6.0 + 0.55, "a space has no glyph and takes no room"},
        {"1", &GlyphText::valueStyle, 6.0, "one glyph: no spacing"},
        {"", &GlyphText::valueStyle, 0.0, "nothing"},
    };
    for (const Case& c : cases) EXPECT_NEAR(GlyphText::layoutWidth(c.text, *c.style), c.width, 1e-12) << c.label;
    EXPECT_NEAR(GlyphText::layoutWidth("Auto", GlyphText::valueStyle), 32.35, 1e-12);

    // "Auto" in the value style: left edge at centre - 32.35 x 1.1 / 2 + 1.1, glyph line 6 on the centre.
    const Matrix m = GlyphText::layoutTransform("Auto", 133.0, 192.0, GlyphText::valueStyle);
    EXPECT_NEAR(m.apply({0, 0}).x, 133.0 - 17.7925 + 1.1, 1e-9);
    EXPECT_NEAR(m.apply({0, 6}).y, 192.0, 1e-9);
    // The slant leans the tops right: a point higher up lies further right.
    EXPECT_GT(m.apply({0, 1}).x, m.apply({0, 11}).x);
}

TEST(GlyphText, DrawingStrokesKnownGlyphsWithTheStylesPen) {
    const auto text = GlyphText::create();
    ASSERT_TRUE(text.has_value());
    testing::RecordingCanvas canvas;
    text->draw(canvas, "O F", 217.0, 187.5, GlyphText::labelStyle, 0xffead9b0);
    ASSERT_EQ(canvas.strokes.size(), 2u); // the space is skipped
    for (const testing::Stroke& s : canvas.strokes) {
        EXPECT_EQ(s.pen.width, 1.55);
        EXPECT_EQ(s.pen.startCap, LineCap::round);
        EXPECT_EQ(s.pen.endCap, LineCap::round);
        EXPECT_EQ(s.pen.join, LineJoin::round);
        EXPECT_EQ(s.pen.color, 0xffead9b0u);
    }
    // F follows O by O's advance plus the spacing, in glyph units scaled by 0.8.
    EXPECT_NEAR(canvas.strokes[1].transform.dx - canvas.strokes[0].transform.dx, (9.0 + 1.35) * 0.8, 1e-9);
    EXPECT_NEAR(canvas.strokes[0].transform.dx, 217.0 - (9.0 + 7.7 + 1.35) * 0.8 / 2, 1e-9);
    // Drawing leaves the canvas as it found it.
    const Matrix after = canvas.currentTransform();
    EXPECT_EQ(after.dx, 0.0);
    EXPECT_EQ(after.m11, 1.0);
}

} // namespace
} // namespace tovin
