/*
 * Looks up which font face to use: `installedFace` asks GDI through `faceInstalled` about the
 * wanted name, then about each fallback in order, and returns the wanted name unchanged if none is
 * found.
 */
#include "editor/platform/win32/FontFallback.h"
#include "text/platform/win32/WideText.h"

namespace tovin::win32 {

namespace {

int CALLBACK noteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0; // one match is enough
}

bool faceInstalled(HDC dc, const std::wstring& face) {
    // An empty name would make GDI list every family and so count as found; 32 or more characters
    // leave no room for the terminating zero.
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    face.copy(query.lfFaceName, face.size());
    bool found = false;
    EnumFontFamiliesExW(dc, &query, noteFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

} // namespace

std::wstring installedFace(std::wstring_view wanted) {
    HDC dc = GetDC(nullptr);
    if (dc == nullptr) return std::wstring(wanted);
    std::wstring chosen;
    if (faceInstalled(dc, std::wstring(wanted))) chosen = wanted;
    for (const wchar_t* face : fallbackFaces) {
        if (!chosen.empty()) break;
        if (faceInstalled(dc, face)) chosen = face;
    }
    ReleaseDC(nullptr, dc);
    return chosen.empty() ? std::wstring(wanted) : chosen;
}

} // namespace tovin::win32
