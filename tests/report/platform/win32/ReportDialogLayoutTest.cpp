/*
 * Opens the real dialog over a parent window and compares it with a table of expected controls,
 * then looks for the dialog resource in the built bundle. The measuring happens in a script that
 * the driver calls from inside the modal loop, so driveReportDialog returns only after the dialog
 * has ended. Expected positions are kept in dialog units and converted through the open dialog, so
 * they hold for the font and resolution of the machine at hand.
 */
#include "report/platform/win32/ReportDialog.h"

#include "DialogDriver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace tovin {
namespace {

using test::driveReportDialog;
using test::ParentWindow;
using test::windowText;

struct ControlLayout {
    int id; // -1: a static text without a number
    const wchar_t* className;
    const wchar_t* text; // null: filled in at run time
    RECT dialogUnits;    // left, top, right, bottom
    bool tabStop;
};

// Takes width and height but stores edges: box(10, 25, 147, 15) becomes left 10, top 25, right
// 157, bottom 40.
constexpr RECT box(LONG x, LONG y, LONG width, LONG height) { return RECT{x, y, x + width, y + height}; }

// In creation order, which is also the tab order.
const ControlLayout layout[] = {
    {-1, L"Static", L"Private form: no login needed. Nothing is sent automatically.", box(10, 9, 226, 16), false},
    {9201, L"Button", L"Open private form", box(10, 25, 147, 15), true},
    {9202, L"Button", L"Public on GitHub", box(164, 25, 70, 15), true},
    {9208, L"Button", L"Open email", box(10, 48, 83, 15), true},
    {-1, L"Static", L"Local preview. Copy only if you want to share these details.", box(10, 81, 224, 14), false},
    {9206, L"Edit", nullptr, box(10, 96, 224, 39), true},
    {9204, L"Button", L"Allow copying these details", box(10, 139, 110, 13), true},
    {9205, L"Button", L"Copy details", box(126, 138, 57, 14), true},
    {2, L"Button", L"Close", box(187, 138, 47, 14), true},
    {9207, L"Static", L"", box(10, 158, 224, 14), false},
};

std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

TEST(ReportDialogLayout, TemplateMatchesTheLayoutInOrder) {
    ParentWindow parent;
    bool shown = false;
    // The null shell selects the system's own, which is fine here because the script follows no
    // link.
    driveReportDialog(
        parent.window, nullptr,
        [&](HWND dialog) {
            const auto style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
            for (const DWORD bit : {DWORD(DS_MODALFRAME), DWORD(WS_POPUP), DWORD(WS_CAPTION), DWORD(WS_SYSMENU)}) {
                // WS_CAPTION is made of two bits, so the masked value must equal the whole
                // constant; a test for non-zero would pass with only one of them set.
                EXPECT_EQ(style & bit, bit) << std::hex << "dialog style bit " << bit;
            }
            RECT size = box(0, 0, 244, 180);
            // Turns dialog units into pixels using the dialog's font. The result is compared with
            // the client area, because a template's size leaves out the caption and frame.
            MapDialogRect(dialog, &size);
            RECT client{};
            GetClientRect(dialog, &client);
            EXPECT_EQ(client.right, size.right);
            EXPECT_EQ(client.bottom, size.bottom);

            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
            EXPECT_EQ(std::wstring(font.lfFaceName), L"Segoe UI");
            HDC screen = GetDC(nullptr);
            // A negative height means character height without internal leading. At 96 dots per
            // inch, 9 points give 9 * 96 / 72 = 12, so -12 is expected.
            EXPECT_EQ(font.lfHeight, -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72)) << "9 point";
            ReleaseDC(nullptr, screen);

            std::vector<HWND> children;
            // Walks the children from the first one onwards in the order they were created, so
            // entry i can be compared with row i of the table.
            for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                children.push_back(child);
            }
            // A wrong count leaves the script at once and skips the command that closes the dialog
            // at its end; the driver's fallback timer then ends it.
            ASSERT_EQ(children.size(), std::size(layout));
            for (std::size_t i = 0; i < children.size(); ++i) {
                const ControlLayout& expected = layout[i];
                HWND control = children[i];
                SCOPED_TRACE(testing::Message() << "control " << i << " (" << expected.id << ")");
                EXPECT_EQ(GetDlgCtrlID(control), expected.id);
                EXPECT_EQ(classOf(control), expected.className);
                if (expected.text) {
                    EXPECT_EQ(windowText(control), expected.text);
                }
                // Position and size convert separately, as the dialog manager places controls.
                const RECT& units = expected.dialogUnits;
                // Holds width and height in place of right and bottom, because each number is
                // rounded on its own. With a horizontal base unit of 7, left 10 becomes 18 and
                // width 226 becomes 396, but the right edge 236 becomes 413, which would give a
                // width of only 395.
                RECT wanted{units.left, units.top, units.right - units.left, units.bottom - units.top};
                MapDialogRect(dialog, &wanted);
                RECT actual{};
                GetWindowRect(control, &actual);
                // GetWindowRect answers in screen coordinates; the rectangle is passed as two
                // points to bring both corners into the dialog's client area.
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
                EXPECT_EQ(actual.left, wanted.left);
                EXPECT_EQ(actual.top, wanted.top);
                EXPECT_EQ(actual.right - actual.left, wanted.right) << "width";
                EXPECT_EQ(actual.bottom - actual.top, wanted.bottom) << "height";
                const auto controlStyle = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
                EXPECT_TRUE(controlStyle & WS_VISIBLE);
                EXPECT_EQ((controlStyle & WS_TABSTOP) != 0, expected.tabStop);
            }

            auto styleOf = [&](int id) {
                return static_cast<DWORD>(GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE));
            };
            // The button kind is a number in the low style bits and not a flag, so it is masked
            // out and compared as a whole.
            EXPECT_EQ(styleOf(9201) & BS_TYPEMASK, DWORD(BS_DEFPUSHBUTTON)) << "the default button";
            // Asks the dialog which button Enter presses, which is kept apart from the button's
            // own style. The id is in the low word.
            EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), 9201);
            EXPECT_EQ(styleOf(9204) & BS_TYPEMASK, DWORD(BS_AUTOCHECKBOX));
            const DWORD editStyle = styleOf(9206);
            EXPECT_TRUE(editStyle & ES_MULTILINE);
            EXPECT_TRUE(editStyle & ES_READONLY);
            const auto editExStyle = static_cast<DWORD>(GetWindowLongPtrW(GetDlgItem(dialog, 9206), GWL_EXSTYLE));
            // A border may come from the normal or the extended style, and either one is enough.
            EXPECT_TRUE((editStyle & WS_BORDER) || (editExStyle & WS_EX_CLIENTEDGE)) << "bordered";
            // Ends the dialog as a click on Close would; without it the fallback timer would
            // report a failure a second later.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        },
        &shown);
    // The checks above run only inside the script, so a dialog that never appeared would otherwise
    // pass.
    EXPECT_TRUE(shown);
}

TEST(ReportDialogLayout, TheModuleCarriesTheTemplate) {
    // The empty wide literal in front turns the narrow path from the build into a wide one when
    // the two are joined.
    const std::wstring binary = std::wstring(L"" TOVIN_TEST_BUNDLE_BINARY);
    // Loaded as data only: resources can be looked up, but none of the module's code runs.
    HMODULE module = LoadLibraryExW(binary.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << "cannot read " << TOVIN_TEST_BUNDLE_BINARY;
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(9200), RT_DIALOG), nullptr) << "dialog 9200";
    FreeLibrary(module);
}

} // namespace
} // namespace tovin
