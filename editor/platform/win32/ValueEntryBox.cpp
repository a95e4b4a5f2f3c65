/*
 * Runs a single-line EDIT control as the value entry box, with its window procedure replaced so
 * that selected messages reach the logic first or are answered here. create() makes it hidden,
 * place() gives it bounds and a font, and show() reveals it with the focus and all text selected.
 * Keyboard commands from the core come in through edit() and are replayed as messages to the
 * control. Whether the box is destroyed by its owner or from outside, forget() releases the font,
 * the accessible name and COM; the null box it leaves behind makes most other calls do nothing.
 */
#include "editor/platform/win32/ValueEntryBox.h"

#include "editor/platform/win32/FontFallback.h"
#include "editor/platform/win32/KeyTranslation.h"
#include "editor/KnobPlugView.h"
#include "text/platform/win32/WideText.h"

#include <algorithm>
#include <string>

namespace tovin::win32 {

namespace {

constexpr int controlId = 1001;
// Counted in UTF-16 units. The limit applies to what the user enters; text set by code can be
// longer, which text() allows for.
constexpr UINT maxCharacters = 127;

// Spelled out here: mingw's import libraries do not all carry these as data.
constexpr CLSID accPropServicesClass = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID accPropServicesInterface = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr GUID accessibleNameProperty = {0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};

} // namespace

bool ValueEntryBox::create(HWND parent, HINSTANCE module) noexcept {
    if (box != nullptr) return false;
    // WS_VISIBLE is left out, so the 1 x 1 box stays unseen until place() and show() have run.
    const DWORD style = WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_CENTER;
    HWND created = CreateWindowExW(0, L"EDIT", L"", style, 0, 0, 1, 1, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), module, nullptr);
    if (created == nullptr) return false;
    // Set before the procedure is replaced, because subclassProcedure() finds its object through
    // it.
    SetWindowLongPtrW(created, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // SetWindowLongPtrW returns 0 both on failure and when the old value was 0. Clearing the last
    // error first makes the two distinguishable.
    SetLastError(0);
    const LONG_PTR previous =
        SetWindowLongPtrW(created, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ValueEntryBox::subclassProcedure));
    if (previous == 0 && GetLastError() != 0) {
        DestroyWindow(created);
        return false;
    }
    box = created;
    controlProcedure = reinterpret_cast<WNDPROC>(previous);
    SendMessageW(box, EM_LIMITTEXT, maxCharacters, 0);

    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, meaning COM was already initialised on this thread, counts as success and also
    // needs its CoUninitialize. If the thread uses another threading model the call fails and must
    // not be balanced.
    comInitialized = SUCCEEDED(com);
    nameForAccessibility();
    return true;
}

// The name is optional: if the service cannot be created, the box works without it and create()
// still succeeds. The service pointer is kept so that forget() can clear the name again.
void ValueEntryBox::nameForAccessibility() noexcept {
    void* service = nullptr;
    if (FAILED(CoCreateInstance(accPropServicesClass, nullptr, CLSCTX_INPROC_SERVER, accPropServicesInterface,
                                &service)) ||
        service == nullptr)
        return;
    properties = static_cast<IAccPropServices*>(service);
    properties->SetHwndPropStr(box, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, accessibleNameProperty, L"Varnel");
}

// IsWindow alone is not enough, since the system may reuse the handle of a destroyed window; the
// user data shows that it is still this object's box.
bool ValueEntryBox::alive() const noexcept {
    return box != nullptr && IsWindow(box) && GetWindowLongPtrW(box, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this);
}

void ValueEntryBox::place(const ValueEntryLayout& layout) noexcept {
    if (box == nullptr) return;
    const PixelRect& r = layout.bounds;
    SetWindowPos(box, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOACTIVATE | SWP_NOZORDER);
    // Looked up on the first call and then shared by every box.
    static const std::wstring face = installedFace(L"Segoe UI");
    // A negative height asks for the character height without internal leading, so 14 is passed as
    // -14. The minimum of 1 avoids 0, which would select a default height.
    HFONT replacement = CreateFontW(-std::max(1, layout.fontHeightPx), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    if (replacement != nullptr) {
        // The control uses the font without owning it, so it gets the new one before the old is
        // deleted. If creation fails, the old font stays in use.
        SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(replacement), TRUE);
        if (font != nullptr) DeleteObject(font);
        font = replacement;
    }
    const int margin = std::max(1, layout.marginPx);
    // The left margin travels in the low word and the right one in the high word.
    SendMessageW(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
}

void ValueEntryBox::setText(std::string_view utf8) noexcept {
    if (box == nullptr) return;
    try {
        const std::wstring wide = text::wideFromUtf8(utf8);
        // SetWindowTextW sends its change notification before it returns, so the flag covers
        // exactly that call. If the conversion throws, the old text remains.
        setting = true;
        SetWindowTextW(box, wide.c_str());
        setting = false;
    } catch (...) {
        setting = false;
    }
}

// In UTF-16 units, as are the caret and selection indices; 0 without a box.
std::size_t ValueEntryBox::length() const noexcept {
    return box != nullptr ? static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(box))) : 0;
}

std::size_t ValueEntryBox::text(char* buffer, std::size_t capacity) const noexcept {
    if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
    if (box == nullptr) return 0;
    // Room for the limit, one unit more and the terminator: 129 in all. With a text of 200 units,
    // 128 are copied, and the comparison with length() makes the result at least 200.
    wchar_t wide[maxCharacters + 2] = {};
    const int n = GetWindowTextW(box, wide, static_cast<int>(std::size(wide)));
    if (n <= 0) return 0;
    // A text that filled the whole buffer is longer than the box allows; report it as such.
    const std::size_t total =
        text::utf8FromWideInto(std::wstring_view(wide, static_cast<std::size_t>(n)), buffer, capacity);
    return length() > static_cast<std::size_t>(n) ? std::max(total, length()) : total;
}

// Meaningful while the box has the focus, since the caret belongs to the focused window;
// selection() checks this first. The control answers with the character index in the low word and
// the line in the high word.
std::size_t ValueEntryBox::caretIndex() const noexcept {
    POINT caret{};
    if (!GetCaretPos(&caret)) return 0;
    const LRESULT hit = SendMessageW(box, EM_CHARFROMPOS, 0, MAKELPARAM(caret.x, caret.y));
    return static_cast<std::size_t>(LOWORD(hit));
}

TextSelection ValueEntryBox::selection() const noexcept {
    if (box == nullptr) return {};
    DWORD start = 0, end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The control reports the range in order; the caret tells which end the user is moving.
    if (start != end && hasFocus() && caretIndex() == start) return {end, start};
    return {start, end};
}

void ValueEntryBox::select(TextSelection selection) noexcept {
    if (box == nullptr) return;
    // The control accepts a start beyond the end and puts the caret at the end value, so a
    // backward selection from selection() can be passed straight back.
    SendMessageW(box, EM_SETSEL, selection.start, static_cast<LPARAM>(selection.end));
}

void ValueEntryBox::show() noexcept {
    if (box == nullptr) return;
    ShowWindow(box, SW_SHOW);
    SetFocus(box);
    // Changing the focus runs other handlers, which may have destroyed the box by now.
    if (box != nullptr) SendMessageW(box, EM_SETSEL, 0, -1);
}

void ValueEntryBox::edit(const EntryEditCommand& command) noexcept {
    if (box == nullptr) return;
    const TextSelection current = selection();
    const std::size_t anchor = current.start;
    const std::size_t caret = current.end;
    const std::size_t low = std::min(anchor, caret), high = std::max(anchor, caret);
    // Extending keeps the anchor and moves the caret end; otherwise both ends land on the target
    // and the selection collapses.
    auto moveCaret = [&](std::size_t to) noexcept {
        select({command.extendSelection ? anchor : to, to});
        SendMessageW(box, EM_SCROLLCARET, 0, 0);
    };
    switch (command.edit) {
    case EntryEdit::selectAll: SendMessageW(box, EM_SETSEL, 0, -1); break;
    case EntryEdit::copy: SendMessageW(box, WM_COPY, 0, 0); break;
    case EntryEdit::cut: SendMessageW(box, WM_CUT, 0, 0); break;
    case EntryEdit::paste: SendMessageW(box, WM_PASTE, 0, 0); break;
    case EntryEdit::undo: SendMessageW(box, WM_UNDO, 0, 0); break;
    // The control deletes backwards on the character message but forwards on the key message, so
    // the two commands are sent differently.
    case EntryEdit::backspace: SendMessageW(box, WM_CHAR, VK_BACK, 1); break;
    case EntryEdit::deleteForward: SendMessageW(box, WM_KEYDOWN, VK_DELETE, 1); break;
    case EntryEdit::caretHome: moveCaret(0); break;
    case EntryEdit::caretEnd: moveCaret(length()); break;
    case EntryEdit::caretLeft:
        // Without extension an arrow first collapses a selection to its edge: with 2 to 5
        // selected, left goes to 2 and right to 5. Otherwise the caret moves by one unit and stops
        // at either end of the text.
        if (!command.extendSelection && low != high)
            moveCaret(low);
        else
            moveCaret(caret > 0 ? caret - 1 : 0);
        break;
    case EntryEdit::caretRight:
        if (!command.extendSelection && low != high)
            moveCaret(high);
        else
            moveCaret(std::min(length(), caret + 1));
        break;
    case EntryEdit::insertCharacter: {
        const char32_t c = command.character;
        if (c < 0x10000) {
            SendMessageW(box, WM_CHAR, static_cast<WPARAM>(c), 1);
        } else if (c <= 0x10ffff) {
            // Characters beyond 16 bits go in as a surrogate pair. For U+1F600, v is 0xF600, which
            // gives 0xD83D and then 0xDE00. Values above 0x10FFFF are ignored.
            const char32_t v = c - 0x10000;
            SendMessageW(box, WM_CHAR, static_cast<WPARAM>(0xd800 + (v >> 10)), 1);
            SendMessageW(box, WM_CHAR, static_cast<WPARAM>(0xdc00 + (v & 0x3ff)), 1);
        }
        break;
    }
    }
}

void ValueEntryBox::forget(bool boxIsDying) noexcept {
    HWND old = box;
    const WNDPROC own = controlProcedure;
    // Cleared before anything is destroyed, so that calls arriving meanwhile see no box and the
    // focus and destruction handlers do not report to the logic.
    box = nullptr;
    controlProcedure = nullptr;
    if (properties != nullptr) {
        const MSAAPROPID name = accessibleNameProperty;
        properties->ClearHwndProps(old, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name, 1);
        properties->Release();
        properties = nullptr;
    }
    if (!boxIsDying && old != nullptr && IsWindow(old)) {
        // The control gets its own procedure back before it is destroyed, so its last messages
        // bypass this object.
        SetWindowLongPtrW(old, GWLP_USERDATA, 0);
        if (own != nullptr) SetWindowLongPtrW(old, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        destroyingBox = true;
        DestroyWindow(old);
        destroyingBox = false;
    }
    // Deleted after the window, which was using it until then.
    if (font != nullptr) {
        DeleteObject(font);
        font = nullptr;
    }
    // Last, because the property service has to be released while COM is still initialised.
    if (comInitialized) {
        CoUninitialize();
        comInitialized = false;
    }
}

void ValueEntryBox::destroy() noexcept {
    // Makes repeated calls harmless, including the one from the destructor after an earlier
    // destroy().
    if (box == nullptr && font == nullptr && properties == nullptr && !comInitialized) return;
    forget(false);
}

LRESULT ValueEntryBox::colours(HDC dc) noexcept {
    SetTextColor(dc, RGB(241, 244, 245));
    SetBkColor(dc, RGB(0, 0, 0));
    // The brush fills the part of the box the text does not cover. It is a stock object, so nobody
    // has to delete it.
    return reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
}

LRESULT CALLBACK ValueEntryBox::subclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ValueEntryBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->box != window) {
        // Not (or no longer) ours; should not happen once the procedure is restored.
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(window, message, wParam, lParam);
}

LRESULT ValueEntryBox::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Copied first, because forget() clears the member while a message may still be in progress.
    const WNDPROC own = controlProcedure;
    // Host code may run below (gestures, focus): keep the view alive until this message returns.
    const KnobPlugView::Turn turn(view);
    switch (message) {
    case WM_CHAR:
        // A single-line edit control would beep at these characters; the keys themselves are dealt
        // with in WM_KEYDOWN.
        if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
        break;
    case WM_KEYDOWN: {
        const KeyEvent key = keyFromWindowMessage(wParam);
        if (key.key == VirtualKey::character && key.character == U'a' && key.control()) {
            SendMessageW(window, EM_SETSEL, 0, -1);
            return 0;
        }
        if (key.key == VirtualKey::tab || key.key == VirtualKey::enter || key.key == VirtualKey::escape) {
            view.logicState().valueEntry.keyDown(key);
            return 0;
        }
        break;
    }
    case WM_GETDLGCODE:
        // Adds to the control's own answer instead of replacing it, so that a dialog loop in the
        // host leaves Tab, Enter, Escape and the arrows to the box.
        return CallWindowProcW(own, window, message, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTTAB |
               DLGC_WANTALLKEYS;
    case WM_KILLFOCUS: {
        const LRESULT result = CallWindowProcW(own, window, message, wParam, lParam);
        // Told after the control has finished with the message, because the logic may close the
        // box in response. A box already forgotten stays silent.
        if (box == window) view.logicState().valueEntry.focusLost();
        return result;
    }
    case WM_NCDESTROY: {
        const LRESULT result = CallWindowProcW(own, window, message, wParam, lParam);
        if (box == window && !destroyingBox) {
            // Destroyed from outside (the parent went away, or someone else destroyed it).
            forget(true);
            view.logicState().valueEntry.destroyed();
        }
        return result;
    }
    default: break;
    }
    return CallWindowProcW(own, window, message, wParam, lParam);
}

} // namespace tovin::win32
