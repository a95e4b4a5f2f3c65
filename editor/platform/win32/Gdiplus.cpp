/*
 * Pairs GDI+ start-up with shutdown; a failed start leaves token at 0, so the destructor then
 * skips the shutdown.
 */
#include "editor/platform/win32/Gdiplus.h"

namespace tovin::win32 {

GdiplusSession::GdiplusSession() noexcept {
    Gdiplus::GdiplusStartupInput input{};
    input.GdiplusVersion = 1;
    ULONG_PTR started = 0;
    if (Gdiplus::GdiplusStartup(&started, &input, nullptr) == Gdiplus::Ok) token = started;
}

GdiplusSession::~GdiplusSession() {
    if (token != 0) Gdiplus::GdiplusShutdown(token);
}

} // namespace tovin::win32
