#pragma once

// The GDI+ flat API as the editor uses it: the C++ wrapper classes of the headers are not used.
#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

namespace tovin::win32 {

// One GDI+ start-up (version 1), shut down again on destruction. Each view holds its own, so the
// library stays up exactly while some view needs it.
class GdiplusSession {
public:
    GdiplusSession() noexcept;
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    bool started() const noexcept { return token != 0; }

private:
    ULONG_PTR token = 0;
};

} // namespace tovin::win32
