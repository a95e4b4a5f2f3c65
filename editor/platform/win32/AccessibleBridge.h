#pragma once

#include <windows.h>

#include <vector>

namespace tovin::win32 {

class Accessible;
class KnobView;

// The view's side of accessibility: hands out the client object a screen reader asks for and keeps
// the ones handed out, so that removal can cut them off from other processes. A screen reader that
// keeps one would otherwise keep the view, and calls into it, alive after the host has unloaded the
// plug-in. UI thread only.
class AccessibleBridge {
public:
    // The answer to WM_GETOBJECT for the view's window.
    LRESULT object(KnobView& view, WPARAM wParam, LPARAM lParam) noexcept;

    void created(Accessible* object) noexcept;
    void destroyed(Accessible* object) noexcept;
    // Releases the references other processes hold on every object handed out.
    void disconnectAll() noexcept;

private:
    std::vector<Accessible*> objects; // not owned: each removes itself when it is destroyed
};

} // namespace tovin::win32
