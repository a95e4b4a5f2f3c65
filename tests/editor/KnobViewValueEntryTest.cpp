// The value-entry model: opening, what the box shows, the commit rule and the keys.

#include <string>

#include <gtest/gtest.h>

#include "KnobViewFixture.h"

namespace tovin::test {
namespace {

// Drives the value box through the fixture's host and client, checking when typed text becomes a
// new value and when it is dropped. The box is opened by key, double click or a direct call,
// filled through the host, and ended by a key, a focus change, a click, a timer tick or removal.
// Results are read from the client's value, the host's record of the box and the undo history. A
// typed number n stands for 0.5 + n / 200, so 50 gives 0.75 and -25 gives 0.375.
struct CommitCase {
    double start;
    std::string typed;
    double expected;
    bool recorded;
};

TEST(KnobViewValueEntryTest, EnterCommitsWhatParses) {
    const CommitCase cases[] = {
        {0.5, "50", 0.75, true},
        {0.5, "-12.5%", 0.4375, true},
        {0.5, "  +7  ", 0.535, true},
        {0.8, "AUTO", 0.5, true},
        {0.5, "150", 1.0, true},
        {0.5, "-1e3", 0.0, true},
        {0.8, "0", 0.5, true},
        {0.8, "-0", 0.5, true},
        {0.8, "+-5", 0.8, false},
        {0.8, "+", 0.8, false},
        {0.8, "%", 0.8, false},
        {0.8, "5 5", 0.8, false},
        {0.8, "0x10", 0.8, false},
        {0.8, "inf", 0.8, false},
        {0.8, "5\xc2\xb0", 0.8, false}, // a degree sign
        {0.8, "+60", 0.8, false},       // the text it already showed
        {0.8, "60", 0.8, false},        // another text for the same value
        {0.5, std::string(200, '1'), 0.5, false},
    };
    for (const CommitCase& c : cases) {
        ViewFixture f;
        // The start value has to be in place before the box opens, because the box is prefilled
        // from it.
        f.client.value = c.start;
        f.focusKnob();
        // This first Enter goes to the focused knob and opens the box; the second one, sent to
        // valueEntry below, commits.
        EXPECT_TRUE(f.key(VirtualKey::enter));
        ASSERT_TRUE(f.logic.valueEntry.isOpen()) << c.typed;
        f.host.type(c.typed);
        // Enter counts as handled even when the text is refused, and the box closes either way
        // instead of holding the user in it.
        EXPECT_TRUE(f.logic.valueEntry.keyDown({VirtualKey::enter, 0, 0})) << c.typed;
        EXPECT_FALSE(f.logic.valueEntry.isOpen()) << c.typed;
        EXPECT_FALSE(f.host.entryExists) << c.typed;
        EXPECT_DOUBLE_EQ(f.client.value, c.expected) << c.typed;
        EXPECT_EQ(f.logic.edits.history().undo.size(), c.recorded ? 1u : 0u) << c.typed;
        // Enter gives the focus back to the view with the ring.
        EXPECT_TRUE(f.host.viewFocused) << c.typed;
        EXPECT_TRUE(f.logic.hasFocusFlag()) << c.typed;
    }
}

TEST(KnobViewValueEntryTest, OpensPrefilledSelectedAndPlaced) {
    ViewFixture f;
    // (0.4625 - 0.5) * 200 is -7.5, which is four characters long, hence the expected selection
    // from 0 to 4.
    f.client.value = 0.4625;
    f.doubleClickPanel(133.0, 190.0);
    ASSERT_TRUE(f.logic.valueEntry.isOpen());
    EXPECT_EQ(f.host.entryText, "-7.5");
    EXPECT_EQ(f.host.entrySelection, (TextSelection{0, 4}));
    EXPECT_TRUE(f.host.entryVisible);
    EXPECT_TRUE(f.host.entryFocused);
    EXPECT_EQ(f.host.entryLayout.bounds, valueEntryLayout({314, 317}).bounds);
    // While the box is open it stands in for the readout, so the painter must leave out the value
    // text and the panel's focus ring. Closing brings the text back.
    EXPECT_FALSE(f.logic.paintState().showValueText);
    EXPECT_EQ(f.logic.paintState().panelFocusRing, ViewPaintState::PanelFocusRing::none);
    // Its own text going in is not the user's typing: closing without typing records nothing.
    f.logic.valueEntry.focusLost();
    // Zero begins means the client was not even asked to start an edit, which comparing values
    // alone would not show.
    EXPECT_EQ(f.client.amountBegins, 0);
    EXPECT_TRUE(f.logic.paintState().showValueText);
    // Resizing moves an open box with the view.
    f.logic.valueEntry.open();
    // Both sides are doubled from 314 by 317, so a box left at its old bounds fails the next
    // check.
    f.logic.sizing.onSize(628, 634);
    EXPECT_EQ(f.host.entryLayout.bounds, valueEntryLayout({628, 634}).bounds);
}

TEST(KnobViewValueEntryTest, EscapeCancels) {
    ViewFixture f;
    f.logic.valueEntry.open();
    f.host.type("50");
    // Typed 50 would have committed as 0.75, so a value still at 0.5 shows that the text was
    // dropped. The focus returns to the view just as it does after Enter.
    EXPECT_TRUE(f.logic.valueEntry.keyDown({VirtualKey::escape, 0, 0}));
    EXPECT_EQ(f.client.value, 0.5);
    EXPECT_FALSE(f.logic.valueEntry.isOpen());
    EXPECT_TRUE(f.host.viewFocused);
}

TEST(KnobViewValueEntryTest, TabCommitsAndMovesToPower) {
    ViewFixture f;
    f.logic.valueEntry.open();
    f.host.type("50");
    // Tab commits like Enter and then moves the view's own focus on to the power control. The
    // host's focus has to come back to the view as well, or the ring would sit on a control that
    // gets no keys.
    EXPECT_TRUE(f.logic.valueEntry.keyDown({VirtualKey::tab, 0, 0}));
    EXPECT_EQ(f.client.value, 0.75);
    EXPECT_EQ(f.logic.focusTarget(), FocusTarget::power);
    EXPECT_TRUE(f.logic.hasFocusFlag());
    EXPECT_TRUE(f.host.viewFocused);
}

// A focus announcement that arrives while the box is open must neither commit, close the box nor
// pull the focus out of it. It is sent before typing, between two texts and right before Enter.
// The single undo step at the end shows that the intermediate 5, which would be 0.525, was not
// committed on the way.
TEST(KnobViewValueEntryTest, FocusTheHostAnnouncesWhileOpenKeepsTheBox) {
    ViewFixture f;
    f.logic.valueEntry.open();
    f.logic.keys.hostFocus(true);
    f.host.type("5");
    f.logic.keys.hostFocus(true);
    f.host.type("50");
    EXPECT_TRUE(f.logic.valueEntry.isOpen());
    EXPECT_TRUE(f.host.entryFocused) << "the focus stays in the box";
    EXPECT_EQ(f.client.value, 0.5);
    f.logic.keys.hostFocus(true);
    EXPECT_TRUE(f.logic.valueEntry.keyDown(KeyEvent{VirtualKey::enter}));
    EXPECT_EQ(f.client.value, 0.75);
    EXPECT_EQ(f.logic.edits.history().undo.size(), 1u);
}

// What ends the entry decides whether the text counts. Losing the focus, a click on the panel and
// the host taking the focus commit -25 as 0.375; the menu click and the removal of the view drop
// it and leave 0.5.
TEST(KnobViewValueEntryTest, CommitsOnFocusLossAndClicksElsewhere) {
    {
        ViewFixture f; // the box loses the focus
        f.logic.valueEntry.open();
        f.host.type("-25");
        f.logic.valueEntry.focusLost();
        EXPECT_EQ(f.client.value, 0.375);
        EXPECT_FALSE(f.host.viewFocused); // not given back: the focus went elsewhere
    }
    {
        ViewFixture f; // a click in the view
        f.logic.valueEntry.open();
        f.host.type("-25");
        f.clickPanel(30.0, 30.0);
        EXPECT_EQ(f.client.value, 0.375);
        EXPECT_FALSE(f.logic.valueEntry.isOpen());
    }
    {
        ViewFixture f; // the host takes the focus away
        f.logic.valueEntry.open();
        f.host.type("-25");
        f.logic.keys.hostFocus(false);
        EXPECT_EQ(f.client.value, 0.375);
    }
    {
        ViewFixture f; // a menu action closes without committing
        f.logic.valueEntry.open();
        f.host.type("-25");
        f.clickOverlay(290.0, 20.0);
        EXPECT_EQ(f.client.value, 0.5);
        EXPECT_FALSE(f.logic.valueEntry.isOpen());
    }
    {
        ViewFixture f; // removal closes without committing
        f.logic.valueEntry.open();
        f.host.type("-25");
        f.logic.removed();
        EXPECT_EQ(f.client.value, 0.5);
        // A model that merely marked itself closed would leave the host's box behind after the
        // view is gone.
        EXPECT_FALSE(f.host.entryExists);
    }
}

// Until the user types, a frame tick rewrites the box from the client's value. A full selection is
// fitted to the new text, from 0 to 4 over "Auto" to 0 to 3 over "+50", so that typing still
// replaces everything.
TEST(KnobViewValueEntryTest, FrameTimerKeepsAnUntouchedBoxCurrent) {
    ViewFixture f;
    f.logic.valueEntry.open();
    ASSERT_EQ(f.host.entrySelection, (TextSelection{0, 4})); // "Auto", all selected
    f.client.automateAmount(0.75);
    f.logic.timers.timer(TimerId::frame);
    EXPECT_EQ(f.host.entryText, "+50");
    EXPECT_EQ(f.host.entrySelection, (TextSelection{0, 3})); // still all selected
    // A partial selection is kept as it was.
    f.host.entrySelection = {1, 2};
    f.client.automateAmount(0.8);
    f.logic.timers.timer(TimerId::frame);
    EXPECT_EQ(f.host.entryText, "+60");
    EXPECT_EQ(f.host.entrySelection, (TextSelection{1, 2}));
    // Once the user typed, the box is theirs.
    f.host.type("12");
    // 0.9 would show as +80. The typed 12 has to survive the tick and then commit as 0.5 + 12 /
    // 200 = 0.56, over the automated value.
    f.client.automateAmount(0.9);
    f.logic.timers.timer(TimerId::frame);
    EXPECT_EQ(f.host.entryText, "12");
    // Its commit does not count as a change of its own display either.
    EXPECT_TRUE(f.logic.valueEntry.keyDown({VirtualKey::enter, 0, 0}));
    EXPECT_EQ(f.client.value, 0.56);
}

TEST(KnobViewValueEntryTest, AVanishedBoxClosesWithoutCommit) {
    ViewFixture f;
    f.logic.valueEntry.open();
    f.host.type("50");
    // Clearing the flag takes the box away without telling the model, which finds out at the next
    // frame tick. The call to destroyed() further down is the other route, where it is told
    // directly.
    f.host.entryExists = false;
    f.logic.timers.timer(TimerId::frame);
    EXPECT_FALSE(f.logic.valueEntry.isOpen());
    EXPECT_EQ(f.client.value, 0.5);
    // The box's own destruction likewise.
    f.logic.valueEntry.open();
    f.host.type("50");
    f.logic.valueEntry.destroyed();
    EXPECT_FALSE(f.logic.valueEntry.isOpen());
    EXPECT_EQ(f.client.value, 0.5);
}

TEST(KnobViewValueEntryTest, ABoxThatCannotBeMadeLeavesNoState) {
    ViewFixture f;
    // If a failed creation still counted as open, showValueText would stay false and the knob
    // would show neither a box nor its readout.
    f.host.entryCreatable = false;
    f.focusKnob();
    f.key(VirtualKey::enter);
    EXPECT_FALSE(f.logic.valueEntry.isOpen());
    EXPECT_TRUE(f.logic.paintState().showValueText);
}

TEST(KnobViewValueEntryTest, WheelOverTheOpenBoxIsTheBoxs) {
    ViewFixture f;
    f.logic.valueEntry.open();
    const Point readout = f.panelPixel(133.0, 190.0);
    // False hands the event back as not handled; the box stays open and the knob under it does not
    // turn.
    EXPECT_FALSE(f.logic.pointer.wheel({readout.x, readout.y, 120.0, 0}));
    EXPECT_TRUE(f.logic.valueEntry.isOpen());
    // Elsewhere on the knob the box is committed first, then the wheel turns it.
    f.host.type("50");
    const Point disc = f.panelPixel(133.0, 129.0);
    EXPECT_TRUE(f.logic.pointer.wheel({disc.x, disc.y, 120.0, 0}));
    EXPECT_FALSE(f.logic.valueEntry.isOpen());
    // The commit takes 0.5 to 0.75 and one notch of 120 adds 0.01. Turning first and committing
    // afterwards would end at 0.75 instead. Commit and turn are undone separately, hence two
    // history entries.
    EXPECT_NEAR(f.client.value, 0.76, 1e-12);
    EXPECT_EQ(f.logic.edits.history().undo.size(), 2u);
}

// In the notHandled rows edit, extend and character are fillers: for those the loop checks only
// that no edit reached the box.
struct HostKeyCase {
    KeyEvent key;
    KeyResult result;
    EntryEdit edit;
    bool extend;
    char32_t character;
    const char* label;
};

// A Ctrl letter may come as the letter, in either case, or as its control code, 1 for A and 24 for
// X, and each form has to give the expected edit. Shift extends the selection on Home and the
// arrows, but turns Delete into cut and Insert into paste, so it cannot be read as "extend" before
// the key is known.
TEST(KnobViewValueEntryTest, HostKeysBecomeEdits) {
    const HostKeyCase cases[] = {
        {keyFromHost(u'a', 0, hostmodifier::command), KeyResult::handled, EntryEdit::selectAll, false, 0, "ctrl+a"},
        {keyFromHost(1, 0, hostmodifier::command), KeyResult::handled, EntryEdit::selectAll, false, 0,
         "ctrl+a as a control code"},
        {keyFromHost(u'c', 0, hostmodifier::command), KeyResult::handled, EntryEdit::copy, false, 0, "ctrl+c"},
        {keyFromHost(0, hostkey::insert, hostmodifier::command), KeyResult::handled, EntryEdit::copy, false, 0,
         "ctrl+insert"},
        {keyFromHost(24, 0, hostmodifier::command), KeyResult::handled, EntryEdit::cut, false, 0, "ctrl+x"},
        {keyFromHost(u'V', 0, hostmodifier::command), KeyResult::handled, EntryEdit::paste, false, 0, "ctrl+V"},
        {keyFromHost(u'z', 0, hostmodifier::command), KeyResult::handled, EntryEdit::undo, false, 0, "ctrl+z"},
        {keyFromHost(0, hostkey::back, 0), KeyResult::handled, EntryEdit::backspace, false, 0, "backspace"},
        {keyFromHost(0, hostkey::home, hostmodifier::shift), KeyResult::handled, EntryEdit::caretHome, true, 0,
         "shift+home"},
        {keyFromHost(0, hostkey::end, 0), KeyResult::handled, EntryEdit::caretEnd, false, 0, "end"},
        {keyFromHost(0, hostkey::left, 0), KeyResult::handled, EntryEdit::caretLeft, false, 0, "left"},
        {keyFromHost(0, hostkey::right, hostmodifier::shift), KeyResult::handled, EntryEdit::caretRight, true, 0,
         "shift+right"},
        {keyFromHost(0, hostkey::del, 0), KeyResult::handled, EntryEdit::deleteForward, false, 0, "delete"},
        {keyFromHost(0, hostkey::del, hostmodifier::shift), KeyResult::handled, EntryEdit::cut, false, 0,
         "shift+delete"},
        {keyFromHost(0, hostkey::insert, hostmodifier::shift), KeyResult::handled, EntryEdit::paste, false, 0,
         "shift+insert"},
        {keyFromHost(u'7', 0, 0), KeyResult::handled, EntryEdit::insertCharacter, false, U'7', "a digit"},
        {keyFromHost(0, hostkey::numpad0 + 3, 0), KeyResult::handled, EntryEdit::insertCharacter, false, U'3',
         "number pad 3"},
        {keyFromHost(0, hostkey::space, 0), KeyResult::handled, EntryEdit::insertCharacter, false, U' ', "space"},
        {keyFromHost(u'q', 0, hostmodifier::command), KeyResult::notHandled, EntryEdit::insertCharacter, false, 0,
         "ctrl+q"},
        {keyFromHost(u'5', 0, hostmodifier::alternate), KeyResult::notHandled, EntryEdit::insertCharacter, false, 0,
         "alt is not for the box"},
        {keyFromHost(127, 0, 0), KeyResult::notHandled, EntryEdit::insertCharacter, false, 0, "DEL character"},
        {keyFromHost(0, hostkey::insert, 0), KeyResult::notHandled, EntryEdit::insertCharacter, false, 0, "insert"},
        {keyFromHost(0, hostkey::f1, 0), KeyResult::notHandled, EntryEdit::insertCharacter, false, 0, "F1"},
    };
    for (const HostKeyCase& c : cases) {
        ViewFixture f;
        f.logic.valueEntry.open();
        EXPECT_EQ(f.logic.keys.hostKeyDown(c.key), c.result) << c.label;
        if (c.result == KeyResult::handled) {
            // This one is an ASSERT because the checks after it index the first edit, which has to
            // exist.
            ASSERT_EQ(f.host.entryEdits.size(), 1u) << c.label;
            EXPECT_EQ(f.host.entryEdits[0].edit, c.edit) << c.label;
            EXPECT_EQ(f.host.entryEdits[0].extendSelection, c.extend) << c.label;
            EXPECT_EQ(f.host.entryEdits[0].character, c.character) << c.label;
        } else {
            EXPECT_TRUE(f.host.entryEdits.empty()) << c.label;
        }
        // A key the box does not want goes back to the host without ending the entry, so Ctrl+Q
        // here does not cost the user the typed text.
        EXPECT_TRUE(f.logic.valueEntry.isOpen()) << c.label;
    }
}

TEST(KnobViewValueEntryTest, HostEnterAndEscapeCloseTheBox) {
    ViewFixture f;
    f.logic.valueEntry.open();
    f.host.type("50");
    EXPECT_EQ(f.logic.keys.hostKeyDown(keyFromHost(0, hostkey::returnKey, 0)), KeyResult::handled);
    EXPECT_EQ(f.client.value, 0.75);
    f.logic.valueEntry.open();
    // A committed 0 would give 0.5, so 0.75 still standing shows that Escape cancels by the host's
    // route too.
    f.host.type("0");
    EXPECT_EQ(f.logic.keys.hostKeyDown(keyFromHost(0, hostkey::escape, 0)), KeyResult::handled);
    EXPECT_EQ(f.client.value, 0.75);
    EXPECT_FALSE(f.logic.valueEntry.isOpen());
}

} // namespace
} // namespace tovin::test
