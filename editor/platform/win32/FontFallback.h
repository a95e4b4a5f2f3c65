#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tovin::win32 {

// The editor asks for "Segoe UI"; systems without it (wine ships none of it) get the first of a
// list of look-alike faces that is installed, and finally whatever the system maps the name to.
// Each answer is the face name to hand to GDI or GDI+.
std::wstring installedFace(std::wstring_view wanted);

// The faces tried, in order, after the wanted one.
inline constexpr const wchar_t* fallbackFaces[] = {
    L"Segoe UI", L"Tahoma", L"Microsoft Sans Serif", L"Arial", L"Liberation Sans", L"DejaVu Sans",
};

} // namespace tovin::win32
