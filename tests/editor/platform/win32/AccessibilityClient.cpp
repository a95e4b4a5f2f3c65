// A screen reader's side of the editor, run as a second process by the Windows host test: it asks
// the view's window for its accessible object and prints what it finds, one line per fact, then runs
// the commands it was given:
//   accessibility-client HWND [do:CHILD] [set:CHILD:TEXT] [hit:X:Y] [focus] [name:CHILD] [list] [hold]
// Every answer is printed with its COM result so the host can check refusals too.

#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/platform/win32/WideText.h"

namespace {

// A null BSTR becomes the text "(null)", so a value that was not given differs from an empty one
// in the output. The length comes from SysStringLen, and the caller still has to free the string.
std::string narrow(BSTR text) {
    if (text == nullptr) return "(null)";
    return tovin::text::utf8FromWide(std::wstring_view(text, SysStringLen(text)));
}

// Children are addressed by number in a VT_I4 variant. Id 0 is CHILDID_SELF, the object itself,
// and real children count from 1.
VARIANT child(long id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// The bars split the line into fields that the host test reads by position: 1 is the name, 2 the
// role, 3 the value, 4 the state, 5 the action and 6 the three results. A new field in the middle
// would shift the host's indexes.
void printChild(IAccessible* object, long id) {
    const VARIANT self = child(id);
    // The strings start as null so that a refused call still leaves something narrow and
    // SysFreeString can take.
    BSTR name = nullptr, value = nullptr, action = nullptr;
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    const HRESULT nameResult = object->get_accName(self, &name);
    const HRESULT valueResult = object->get_accValue(self, &value);
    const HRESULT actionResult = object->get_accDefaultAction(self, &action);
    object->get_accRole(self, &role);
    object->get_accState(self, &state);
    std::printf("child %ld|%s|%ld|%s|0x%lx|%s|%lx %lx %lx\n", id, narrow(name).c_str(),
                role.vt == VT_I4 ? role.lVal : -1L, narrow(value).c_str(),
                state.vt == VT_I4 ? static_cast<unsigned long>(state.lVal) : 0xffffffffUL, narrow(action).c_str(),
                static_cast<unsigned long>(nameResult), static_cast<unsigned long>(valueResult),
                static_cast<unsigned long>(actionResult));
    SysFreeString(name);
    SysFreeString(value);
    SysFreeString(action);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HWND [commands]\n", argv[0]);
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The handle is read as hexadecimal without needing a prefix, which matches the "%llx" the
    // host test writes into the command line.
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoull(argv[1], nullptr, 16)));
    void* found = nullptr;
    // This sends WM_GETOBJECT to the window's own thread, so the call waits until the host process
    // handles messages.
    const HRESULT got =
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible), &found);
    std::printf("object %lx\n", static_cast<unsigned long>(got));
    if (FAILED(got) || found == nullptr) {
        std::fflush(stdout);
        return 1;
    }
    auto* object = static_cast<IAccessible*>(found);

    // Starting at -1 makes a failed count visible in the output and lets the loop below run zero
    // times.
    long count = -1;
    object->get_accChildCount(&count);
    std::printf("count %ld\n", count);
    // The loop includes 0, so five children give six lines, the object itself first.
    for (long id = 0; id <= count; ++id) printChild(object, id);

    for (int i = 2; i < argc; ++i) {
        const std::string command = argv[i];
        if (command.rfind("do:", 0) == 0) {
            const long id = std::strtol(command.c_str() + 3, nullptr, 10);
            std::printf("do %ld %lx\n", id, static_cast<unsigned long>(object->accDoDefaultAction(child(id))));
        } else if (command.rfind("set:", 0) == 0) {
            // The search starts behind "set:", so it finds the colon after the id. For "set:1:-25"
            // that is position 5 and the text is "-25", while strtol stops at the same colon by
            // itself.
            const std::size_t colon = command.find(':', 4);
            const long id = std::strtol(command.c_str() + 4, nullptr, 10);
            const std::string text = command.substr(colon + 1);
            std::wstring wide(text.begin(), text.end());
            BSTR value = SysAllocString(wide.c_str());
            std::printf("set %ld %lx\n", id, static_cast<unsigned long>(object->put_accValue(child(id), value)));
            SysFreeString(value);
        } else if (command.rfind("hit:", 0) == 0) {
            char* rest = nullptr;
            // strtol leaves rest on the colon after X, so rest + 1 is where Y begins. Both are
            // screen coordinates, as accHitTest expects.
            const long x = std::strtol(command.c_str() + 4, &rest, 10);
            const long y = std::strtol(rest + 1, nullptr, 10);
            VARIANT hit;
            VariantInit(&hit);
            const HRESULT result = object->accHitTest(x, y, &hit);
            std::printf("hit %ld %ld %lx %ld\n", x, y, static_cast<unsigned long>(result),
                        hit.vt == VT_I4 ? hit.lVal : -1L);
        } else if (command == "focus") {
            VARIANT focus;
            VariantInit(&focus);
            const HRESULT result = object->get_accFocus(&focus);
            std::printf("focus %lx %d %ld\n", static_cast<unsigned long>(result), static_cast<int>(focus.vt),
                        focus.vt == VT_I4 ? focus.lVal : -1L);
            VariantClear(&focus);
        } else if (command.rfind("name:", 0) == 0) {
            const long id = std::strtol(command.c_str() + 5, nullptr, 10);
            BSTR name = nullptr;
            std::printf("name %ld %lx\n", id, static_cast<unsigned long>(object->get_accName(child(id), &name)));
            SysFreeString(name);
        } else if (command == "hold") {
            // Keeps the object while the host removes the view, then uses it again.
            std::printf("holding\n");
            // Output into a pipe is buffered, so without this flush the host would not see
            // "holding" until the sleep is over.
            std::fflush(stdout);
            Sleep(1500);
            long after = -1;
            std::printf("after %lx\n", static_cast<unsigned long>(object->get_accChildCount(&after)));
        } else if (command == "list") {
            // The count is asked again because an earlier command may have changed the number of
            // children.
            object->get_accChildCount(&count);
            std::printf("count %ld\n", count);
            for (long id = 0; id <= count; ++id) printChild(object, id);
        }
    }
    // The object has to go before CoUninitialize, which ends COM on this thread.
    object->Release();
    std::fflush(stdout);
    CoUninitialize();
    return 0;
}
