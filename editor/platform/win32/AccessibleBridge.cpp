#include "editor/platform/win32/AccessibleBridge.h"

#include "editor/platform/win32/Accessible.h"

#include <algorithm>

namespace tovin::win32 {

LRESULT AccessibleBridge::object(KnobView& view, WPARAM wParam, LPARAM lParam) noexcept {
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT) return 0;
    Accessible* object = Accessible::create(view);
    if (object == nullptr) return 0;
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, object);
    object->Release();
    return result;
}

void AccessibleBridge::created(Accessible* object) noexcept {
    try {
        objects.push_back(object);
    } catch (...) {
        // Without the entry the object is only not cut off at removal.
    }
}

void AccessibleBridge::destroyed(Accessible* object) noexcept { std::erase(objects, object); }

void AccessibleBridge::disconnectAll() noexcept {
    // Disconnecting releases the references other processes hold, which may destroy objects and so
    // change the list: work on a copy, each object kept alive while it is cut off.
    std::vector<Accessible*> current;
    try {
        current = objects;
    } catch (...) {
        return;
    }
    for (Accessible* object : current) {
        if (std::find(objects.begin(), objects.end(), object) == objects.end()) continue;
        object->AddRef();
        CoDisconnectObject(static_cast<IAccessible*>(object), 0);
        object->Release();
    }
}

} // namespace tovin::win32
