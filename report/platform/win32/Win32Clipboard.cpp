/*
 * Converts UTF-8 text to wide characters, copies it into global memory and hands that to the
 * clipboard, with one boolean for success.
 */
#include "report/platform/win32/Win32Clipboard.h"

#include "text/platform/win32/WideText.h"

#include <cstring>
#include <exception>
#include <string>

namespace tovin {

namespace {

HGLOBAL copyToGlobal(const std::wstring& text) noexcept {
    // The extra unit is the terminator CF_UNICODETEXT requires: with a two-byte wchar_t, "abc"
    // takes (3 + 1) * 2 = 8 bytes.
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return nullptr;
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(target, text.c_str(), bytes);
    GlobalUnlock(memory);
    return memory;
}

} // namespace

bool Win32Clipboard::placeText(std::string_view text) noexcept {
    HGLOBAL memory = nullptr;
    try {
        memory = copyToGlobal(text::wideFromUtf8(text));
    } catch (const std::exception&) {
        return false;
    }
    if (!memory) return false;
    // Opened only once the memory is filled, so a failed conversion leaves the old contents in
    // place.
    if (!OpenClipboard(owner_)) {
        GlobalFree(memory);
        return false;
    }
    if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory)) {
        CloseClipboard();
        GlobalFree(memory);
        return false;
    }
    CloseClipboard(); // the clipboard owns the memory now
    return true;
}

} // namespace tovin
