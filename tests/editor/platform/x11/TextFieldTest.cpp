// The one-line editing model behind the drawn value-entry box: caret and selection moves, typing,
// deletion, the clipboard edits and the self-inverting undo step.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/platform/x11/TextField.h"
#include "text/Utf8.h"

namespace tovin::x11 {
namespace {

using Motion = TextField::Motion;

// A field holding `text` with the selection anchor..caret.
TextField fieldWith(std::u32string_view text, std::size_t anchor, std::size_t caret) {
    // The text goes in first because the anchor and caret are offsets into it. Passing the same
    // offset twice gives a bare caret with nothing selected.
    TextField field;
    field.setText(text);
    field.select(anchor, caret);
    return field;
}

// One row of the table: a starting text and selection, one edit, and the text and selection it
// must leave. Offsets count characters of the UTF-32 strings, not UTF-8 bytes. An anchor greater
// than the caret is a backward selection, as in 3, 0 over "+37".
struct EditCase {
    const char* label;
    std::u32string start;
    std::size_t anchor, caret;
    std::function<void(TextField&)> edit;
    std::u32string text;
    std::size_t expectedAnchor, expectedCaret;
};

class TextFieldEdits : public ::testing::TestWithParam<EditCase> {};

// Builds the field, applies the row's edit and compares text, anchor and caret separately. The
// label is streamed into each check because the generated test name carries only an index.
TEST_P(TextFieldEdits, LeaveTextAndSelectionAsAnEditBoxDoes) {
    const EditCase& c = GetParam();
    TextField field = fieldWith(c.start, c.anchor, c.caret);
    c.edit(field);
    EXPECT_EQ(field.utf8(), text::encodeUtf8(c.text)) << c.label;
    EXPECT_EQ(field.anchor(), c.expectedAnchor) << c.label;
    EXPECT_EQ(field.caret(), c.expectedCaret) << c.label;
}

// The last argument names the cases case0, case1 and so on, since gtest accepts only letters,
// digits and underscores there and the labels are prose. Inserting a row shifts the names of those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFieldEdits,
    ::testing::Values(
        EditCase{"typing replaces the whole selection", U"Auto", 0, 4, [](TextField& f) { f.type(U"5"); }, U"5", 1, 1},
        EditCase{"Home collapses to the start", U"+37", 0, 3, [](TextField& f) { f.move(Motion::home, false); }, U"+37",
                 0, 0},
        EditCase{"Shift+Home extends from the anchor", U"+37", 2, 2, [](TextField& f) { f.move(Motion::home, true); },
                 U"+37", 2, 0},
        EditCase{"Shift+End extends from the anchor", U"+37", 1, 1, [](TextField& f) { f.move(Motion::end, true); },
                 U"+37", 1, 3},
        EditCase{"Left collapses a selection to its start first", U"+37", 1, 3,
                 [](TextField& f) { f.move(Motion::left, false); }, U"+37", 1, 1},
        EditCase{"Right collapses a backward selection to its end", U"+37", 3, 0,
                 [](TextField& f) { f.move(Motion::right, false); }, U"+37", 3, 3},
        EditCase{"Shift+Left grows the selection leftwards", U"+37", 3, 3,
                 [](TextField& f) {
                     // The caret goes 3, 2, 1 while the anchor stays at 3, so the result is a
                     // backward selection over "37".
                     f.move(Motion::left, true);
                     f.move(Motion::left, true);
                 },
                 U"+37", 3, 1},
        EditCase{"Left stops at the start", U"5", 0, 0, [](TextField& f) { f.move(Motion::left, false); }, U"5", 0, 0},
        EditCase{"Backspace removes the character before the caret", U"-12", 3, 3, [](TextField& f) { f.backspace(); },
                 U"-1", 2, 2},
        EditCase{"Backspace removes a selection only", U"-12.5", 1, 3, [](TextField& f) { f.backspace(); }, U"-.5", 1,
                 1},
        EditCase{"Delete removes the character after the caret", U"-12", 0, 0, [](TextField& f) { f.deleteForward(); },
                 U"12", 0, 0},
        EditCase{"Delete at the end changes nothing", U"12", 2, 2, [](TextField& f) { f.deleteForward(); }, U"12", 2, 2},
        EditCase{"cut takes the selection out", U"+37%", 1, 3, [](TextField& f) { EXPECT_EQ(f.cut(), U"37"); }, U"+%",
                 1, 1},
        EditCase{"paste stops at the first line break", U"", 0, 0, [](TextField& f) { f.paste(U"42\r\nrest"); }, U"42",
                 2, 2},
        EditCase{"undo brings back the replaced selection", U"Auto", 0, 4,
                 [](TextField& f) {
                     // Both keystrokes belong to one typing run, so a single undo skips the
                     // intermediate "5" and restores "Auto" with its 0..4 selection.
                     f.type(U"5");
                     f.type(U"0");
                     f.undo();
                 },
                 U"Auto", 0, 4},
        EditCase{"a second undo redoes", U"Auto", 0, 4,
                 [](TextField& f) {
                     // The first undo returns to "Auto" and the second swaps back to "50", with
                     // the caret after the zero.
                     f.type(U"5");
                     f.type(U"0");
                     f.undo();
                     f.undo();
                 },
                 U"50", 2, 2},
        EditCase{"a move ends a typing run: undo takes back only the later typing", U"", 0, 0,
                 [](TextField& f) {
                     // The steps give "1", then the caret at 0, then "-1". Undo removes just the
                     // minus sign and puts the caret back at 0, where the second run began.
                     f.type(U"1");
                     f.move(Motion::home, false);
                     f.type(U"-");
                     f.undo();
                 },
                 U"1", 0, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TextField, KeepsAtMostItsLimitOfCharacters) {
    TextField field(5);
    field.setText(U"1234");
    // One place is left after "1234", so only the 5 goes in. A partial insertion still returns
    // true. The result also shows that setText leaves the caret at the end of the text.
    EXPECT_TRUE(field.type(U"567"));
    EXPECT_EQ(field.text(), U"12345");
    EXPECT_FALSE(field.type(U"8")) << "a full box takes nothing more";
    field.setText(U"abcdefgh");
    EXPECT_EQ(field.text(), U"abcde") << "text the program puts in is cut to the limit too";
}

// With no step recorded, undo reports false and must leave the text as it was.
TEST(TextField, ProgramTextIsNotAnUndoStep) {
    TextField field;
    field.setText(U"+10");
    EXPECT_FALSE(field.canUndo());
    EXPECT_FALSE(field.undo());
    EXPECT_EQ(field.text(), U"+10");
}

TEST(TextField, CaretMovesByWholeCharacters) {
    TextField field;
    // Three characters in six bytes: a takes one, the accented e two and the euro sign three. A
    // caret moving by bytes would split the last one.
    field.setText(text::decodeUtf8("a\xc3\xa9\xe2\x82\xac"));
    // An assertion rather than an expectation, as the move below means nothing if decoding gave
    // another length.
    ASSERT_EQ(field.text().size(), 3u);
    field.move(Motion::left, true);
    EXPECT_EQ(text::encodeUtf8(field.selectedText()), "\xe2\x82\xac");
}

} // namespace
} // namespace tovin::x11
