// The editor as a host meets it on Windows: the plug-in's DLL loaded through the project's host, the
// view asked for "editor" and attached with "HWND" to a window of this test, then driven by window
// messages the way the system delivers them. A second process reads the accessibility tree. With
// TOVIN_SCREENSHOT_DIR set (the display script does it) the test also asks for screenshots.

#include "module/ClassId.h"
#include "editor/InputEvent.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tools/host/ComponentHandler.h"
#include "tools/host/PluginInstance.h"
#include "tools/host/PluginModule.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovin::host::ComponentHandler;

// The lookups in viewWindow and classRegistered go by this name, so it has to equal the class name
// the DLL registers.
constexpr const wchar_t* viewClass = L"TovinVarnelBroadcast040";
constexpr int hostX = 20; // on screen, away from where the display starts its pointer
constexpr int hostY = 20;

//------------------------------------------------------------------------ the host's side

// Called from the host window's procedure when the view's window is being created inside it.
std::function<void()> onChildCreated;

// WM_PARENTNOTIFY with WM_CREATE arrives while the child's CreateWindowEx call is still running,
// so the callback runs inside the view's attached(). With an empty callback the message just goes
// on to the default handling.
LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PARENTNOTIFY && LOWORD(wParam) == WM_CREATE && onChildCreated) onChildCreated();
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registration sits in a static initialiser because a class name can be registered once per
// process, while the fixture makes a new window for each test. Returns null when the registration
// failed.
HWND makeHostWindow(int width, int height) {
    static const ATOM registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = hostProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = L"TovinTestHost";
        return RegisterClassW(&windowClass);
    }();
    if (registered == 0) return nullptr;
    // A popup without a border has a client area of exactly width x height, placed at hostX, hostY
    // on the screen. WS_CLIPCHILDREN keeps the black background from being drawn over the view.
    HWND window = CreateWindowExW(0, L"TovinTestHost", L"host", WS_POPUP | WS_CLIPCHILDREN, hostX, hostY, width, height,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    return window;
}

// A frame that does what a host does with a resize request: resize its own window and tell the view.
class Frame final : public IPlugFrame {
public:
    HWND host = nullptr;
    // Set to false, the frame refuses resize requests, and they are still counted.
    bool cooperate = true;
    int requests = 0;

    // The answer comes inside the view's own request: the host window is resized first, then
    // onSize tells the view. A caller such as setContentScaleFactor therefore finds the new size
    // in place when this returns.
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* wanted) override {
        ++requests;
        if (!cooperate || view == nullptr || wanted == nullptr) return kResultFalse;
        SetWindowPos(host, nullptr, 0, 0, wanted->getWidth(), wanted->getHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return view->onSize(wanted);
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
        QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
        *obj = nullptr;
        return kNoInterface;
    }
    // The frame is a member of the fixture and lives as long as it does, so the counts are
    // constant and never delete anything.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Handles this thread's messages for about the given time, with at least one pass even for 0.
// Timer, paint and out-of-context event messages reach the view and the tests through loops like
// this one.
void pump(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    } while (GetTickCount64() < end);
}

// The messages go straight to the window procedure, without TranslateMessage, so no WM_CHAR
// follows. Tests that type text send WM_CHAR themselves. The value 0xc0000001 marks a key that was
// down and is now released.
void key(HWND window, WPARAM virtualKey) {
    SendMessageW(window, WM_KEYDOWN, virtualKey, 1);
    SendMessageW(window, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xc0000001));
}

// SendMessageW returns after the window has handled the message, so a test can check the result on
// the next line. The position is in client coordinates, which does not suit WM_MOUSEWHEEL.
void mouse(HWND window, UINT message, int x, int y, WPARAM flags = 0) {
    SendMessageW(window, message, flags, MAKELPARAM(x, y));
}

// The release carries no MK_LBUTTON because the flags describe the buttons held after the event.
void click(HWND window, int x, int y) {
    mouse(window, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    mouse(window, WM_LBUTTONUP, x, y);
}

// Shift as the keyboard state reports it to this thread (what GetKeyState reads).
void holdShift(bool down) {
    // The whole table is read first so that the other keys keep their state. Messages sent by
    // key() do not change this table, so a test has to set Shift before the key and clear it again
    // afterwards.
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_SHIFT] = down ? 0x80 : 0;
    state[VK_LSHIFT] = down ? 0x80 : 0;
    SetKeyboardState(state);
}

// Each wide character is cut to one char, which is enough for the plain ASCII texts compared here.
// At most 255 characters are read.
std::string windowText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    std::string out;
    for (const wchar_t* c = text; *c != 0; ++c) out += static_cast<char>(*c);
    return out;
}

// What the second process printed, by first word.
struct ClientReport {
    std::vector<std::string> lines;
    // Returns the first line that starts with the prefix, or an empty string. If the client listed
    // its children twice, the first listing wins, so a test that wants the later one has to
    // separate the lines itself.
    std::string line(const std::string& prefix) const {
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0) return l;
        return {};
    }
    // Index 0 holds "child N", 1 the name, 2 the role, 3 the value, 4 the state and 5 the action.
    // The bar in the prefix keeps child 1 from matching child 10. A child that was not printed
    // gives an empty vector, so check the size before indexing.
    std::vector<std::string> childFields(int child) const {
        std::vector<std::string> fields;
        std::stringstream in(line("child " + std::to_string(child) + "|"));
        for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
        return fields;
    }
};

// Runs the accessibility client and keeps this thread's messages flowing meanwhile: the client's
// calls reach the view through them.
// `onLine` sees every complete line as it arrives, while the client still runs.
ClientReport runClient(HWND view, const std::vector<std::string>& commands,
                       const std::function<void(const std::string&)>& onLine = nullptr) {
    // TRUE makes both pipe ends inheritable, which the client needs in order to write into the
    // pipe as its standard output.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ClientReport report;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return report;
    // The client has no use for the read end, so it is taken out of the inheritance again.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    char handle[32];
    std::snprintf(handle, sizeof handle, "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(view)));
    std::string commandLine = std::string("\"") + TOVIN_TEST_ACCESSIBILITY_CLIENT + "\" " + handle;
    for (const std::string& c : commands) commandLine += " \"" + c + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcess takes a writable buffer for the command line, so the text is copied, and the
    // terminator is added by hand because the iterators do not include it.
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    const BOOL started =
        CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    // The client has its own inherited copy of the write end by now. Closing this one lets the
    // pipe break when the client exits.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return report;
    }
    std::string output;
    // Index of the first character not yet handed to onLine. A line that has arrived in part stays
    // behind it until its newline comes.
    std::size_t seen = 0;
    auto drain = [&] {
        DWORD available = 0;
        // The pipe is peeked before reading because ReadFile on an empty pipe would block this
        // thread. The client's calls wait for this thread's messages, so both processes would then
        // stand still.
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) break;
            output.append(buffer, got);
        }
        for (std::size_t end; (end = output.find('\n', seen)) != std::string::npos; seen = end + 1) {
            std::string l = output.substr(seen, end - seen);
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (onLine) onLine(l);
        }
    };
    // After a minute the loop gives up, so a client that hangs cannot hang the test run as well.
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (GetTickCount64() < deadline) {
        // Wakes when the client exits or a message arrives, and otherwise after 20 ms. New output
        // in the pipe does not wake it, so the short timeout is what keeps onLine prompt.
        const DWORD woke = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        drain();
        if (woke == WAIT_OBJECT_0) break;
    }
    drain();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    // The complete output is split once more for the report. Unlike drain, getline also yields a
    // last line that has no newline.
    std::stringstream in(output);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        report.lines.push_back(l);
    }
    return report;
}

// Whether the accessibility property service of this system stores names at all.
bool propertyServiceKeepsNames(HWND anyWindow) {
    constexpr CLSID serviceClass = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
    constexpr IID serviceInterface = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
    constexpr GUID description = {0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};
    void* service = nullptr;
    if (FAILED(CoCreateInstance(serviceClass, nullptr, CLSCTX_INPROC_SERVER, serviceInterface, &service)) ||
        service == nullptr)
        return false;
    auto* properties = static_cast<IAccPropServices*>(service);
    // The answer is found by trying: a probe text is set on the window, and a result other than
    // S_OK counts as not keeping names.
    const bool keeps = properties->SetHwndPropStr(anyWindow, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                                  description, L"probe") == S_OK;
    // The probe text is taken off again so that it does not stay on the window under test.
    if (keeps) properties->ClearHwndProps(anyWindow, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &description, 1);
    properties->Release();
    return keeps;
}

// What the view paints into a context it is given (WM_PRINTCLIENT), as 0x00RRGGBB words, over a
// background of 0xff00ff that no paint uses.
std::vector<std::uint32_t> printClient(HWND window, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is the top and a pixel is found at y *
    // width + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (target == nullptr) {
        DeleteDC(dc);
        return {};
    }
    HGDIOBJ previous = SelectObject(dc, target);
    const auto count = static_cast<std::size_t>(width) * height;
    std::fill_n(static_cast<std::uint32_t*>(bits), count, 0x00ff00ffu);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    // GDI may still hold drawing calls in a batch. They have to be finished before the bitmap's
    // memory is read directly.
    GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<const std::uint32_t*>(bits),
                                      static_cast<const std::uint32_t*>(bits) + count);
    // The top byte is not part of the colour, so it is cleared to allow comparison with plain
    // 0xRRGGBB values.
    for (std::uint32_t& p : pixels) p &= 0xffffff;
    // The bitmap has to leave the context before it can be deleted. The pixels were copied above
    // because its memory goes with it.
    SelectObject(dc, previous);
    DeleteObject(target);
    DeleteDC(dc);
    return pixels;
}

//------------------------------------------------------------------------ fixture

class EditorHostTest : public ::testing::Test {
protected:
    // Builds from the outside in: OLE, the module, the instance, the controller, then the host
    // window. A failed assertion stops this method, but TearDown still runs, so it has to cope
    // with members that were never set.
    void SetUp() override {
        OleInitialize(nullptr);
        std::string error;
        module = tovin::host::PluginModule::load(TOVIN_TEST_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
        instance = tovin::host::PluginInstance::create(module->factory(), tovin::effectClassId, error);
        ASSERT_TRUE(instance) << error;
        ASSERT_EQ(instance->initialize(), kResultOk);
        controller = instance->controller();
        ASSERT_NE(controller, nullptr);
        host = makeHostWindow(314, 317);
        ASSERT_NE(host, nullptr);
        frame.host = host;
        // Gets the handle of the module already loaded above, so the name has to be the DLL's file
        // name. classRegistered needs the handle because a window class belongs to the module that
        // registered it.
        dll = GetModuleHandleW(L"Tovin Varnel.vst3");
        ASSERT_NE(dll, nullptr);
    }

    void TearDown() override {
        // Takes things down in reverse order. The view leaves while its host window exists, and
        // the callback goes first so that nothing can call into a view that is gone.
        onChildCreated = nullptr;
        if (view != nullptr) {
            view->removed();
            view->release();
            view = nullptr;
        }
        if (host != nullptr) DestroyWindow(host);
        // The instance's code lies in the DLL, so the instance has to be destroyed before the
        // module is unloaded.
        instance.reset();
        module.reset();
        OleUninitialize();
    }

    IPlugView* createView() {
        IPlugView* created = controller->createView(ViewType::kEditor);
        EXPECT_NE(created, nullptr);
        return created;
    }

    // Opens the view at the design size with the frame set; returns its window.
    HWND open() {
        // The view is kept in the member, so TearDown removes and releases it even when the test
        // stops early. A test that lets go of it sooner has to set the member to null.
        view = createView();
        if (view == nullptr) return nullptr;
        view->setFrame(&frame);
        EXPECT_EQ(view->attached(host, kPlatformTypeHWND), kResultTrue);
        // Gives the new window time for its first paint and timer messages before the test goes
        // on.
        pump(120);
        return viewWindow();
    }

    // Looks among the host's direct children and returns null when the view has no window. With
    // two views attached it returns just one of them, so it then tells no more than that a window
    // exists.
    HWND viewWindow() const { return FindWindowExW(host, nullptr, viewClass, nullptr); }
    HWND entryBox(HWND window) const { return FindWindowExW(window, nullptr, L"Edit", nullptr); }
    // Asked with the DLL's handle, this shows whether the view's class is still registered, which
    // is how the tests notice a class left behind.
    bool classRegistered() const {
        WNDCLASSEXW info{};
        info.cbSize = sizeof info;
        return GetClassInfoExW(dll, viewClass, &info) != 0;
    }
    // The amount runs from 0 to 1 with "Auto" at 0.5, and the signed number shown is (amount -
    // 0.5) x 200. So 0.75 reads as +50 and 0.375 as -25.
    double amount() const { return controller->getParamNormalized(1); }
    // 0 means the lamp is lit and the power is on, and 1 means it is off.
    double bypass() const { return controller->getParamNormalized(0); }
    // The handler's calls add up over the whole test, so an expected count includes the gestures
    // of the earlier steps.
    int countCalls(ComponentHandler::Kind kind, ParamID id) const {
        int n = 0;
        for (const auto& call : instance->handler()->calls()) n += call.kind == kind && call.id == id ? 1 : 0;
        return n;
    }

    // The view's accessible object, asked for in this process.
    IAccessible* accessible(HWND window) {
        // The caller owns the returned reference and has to release it. It may be null after a
        // failed request, which is also recorded as a test failure.
        void* object = nullptr;
        EXPECT_EQ(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible), &object),
                  S_OK);
        return static_cast<IAccessible*>(object);
    }
    // Gives 5 while the help menu is closed and 8 with its three rows open, or -1 when the object
    // could not be asked.
    long childCount(HWND window) {
        IAccessible* object = accessible(window);
        long count = -1;
        if (object != nullptr) {
            object->get_accChildCount(&count);
            object->Release();
        }
        return count;
    }
    // Ids are 1 for the knob, 2 lamp, 3 Undo, 4 Redo, 5 Help and 6 to 8 for the menu rows. Returns
    // -1 when the answer holds no child id.
    long focusedChild(HWND window) {
        IAccessible* object = accessible(window);
        VARIANT focus;
        VariantInit(&focus);
        if (object != nullptr) {
            object->get_accFocus(&focus);
            object->Release();
        }
        return focus.vt == VT_I4 ? focus.lVal : -1;
    }

    // Asks the display script for a picture of the view's window; false when no script listens.
    bool screenshot(HWND window, const std::string& name) {
        const char* directory = std::getenv("TOVIN_SCREENSHOT_DIR");
        if (directory == nullptr || *directory == '\0') return false;
        // The corner lies outside the host window, which starts at 20, 20, so the pointer cannot
        // hover over a control in the picture.
        SetCursorPos(0, 0);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        pump(400);
        RECT bounds{};
        GetWindowRect(window, &bounds);
        // This line on standard output is the request itself: name, left, top, width and height in
        // screen pixels. It is flushed at once because the script has to read it while the test
        // waits below.
        std::printf("@@screenshot %s %ld %ld %ld %ld\n", name.c_str(), bounds.left, bounds.top,
                    bounds.right - bounds.left, bounds.bottom - bounds.top);
        std::fflush(stdout);
        const std::string file = std::string("Z:") + directory + "/" + name + ".png";
        const ULONGLONG deadline = GetTickCount64() + 30000;
        // The file's appearance is the script's answer. No file within 30 seconds fails the test,
        // whereas an unset directory quietly skips the picture.
        while (GetTickCount64() < deadline) {
            if (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
            pump(50);
        }
        ADD_FAILURE() << "no screenshot arrived at " << file;
        return false;
    }

    // Declared before the instance so that, by the reverse order of destruction, the module also
    // outlives it without TearDown.
    std::unique_ptr<tovin::host::PluginModule> module;
    std::unique_ptr<tovin::host::PluginInstance> instance;
    IEditController* controller = nullptr;
    HWND host = nullptr;
    HMODULE dll = nullptr;
    Frame frame;
    IPlugView* view = nullptr;
};

// Pixel positions at the design size 314 x 317: the header is 52 pixels, the panel's 221 units fill
// the remaining 265 (1.199 pixels a unit vertically, 1.198 horizontally).
constexpr int knobX = 159, knobY = 207;   // panel (133, 129)
// Worked out: 217 x 314 / 262 = 260.1 gives 260, and 52 + 174 x 265 / 221 = 260.6 gives 261.
constexpr int powerX = 260, powerY = 261; // panel (217, 174)
constexpr int undoX = 228, redoX = 260, helpX = 292, buttonY = 26;

//------------------------------------------------------------------------ tests

TEST_F(EditorHostTest, AttachesAtTheDesignSizeAndScalesThroughTheFrame) {
    // The view is attached by hand here instead of through open(), because the refusals have to be
    // checked before the first successful attach.
    view = createView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
    // The refused platform type must leave the view unattached, or the valid attach further down
    // would fail.
    EXPECT_EQ(view->attached(host, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(view->canResize(), kResultFalse);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultTrue);
    EXPECT_EQ(view->attached(host, kPlatformTypeHWND), kResultFalse); // already attached
    pump(150);

    HWND window = viewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & 0x56000000, 0x56000000);
    EXPECT_EQ(windowText(window), "Varnel");
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 314);
    EXPECT_EQ(client.bottom, 317);
    screenshot(window, "view-314x317");

    FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
    ASSERT_TRUE(scaling);
    // The view asks the frame for twice the design size, and the frame resizes the window and
    // calls onSize before this returns. That is why the size can be checked without handling
    // messages in between.
    EXPECT_EQ(scaling->setContentScaleFactor(2.0f), kResultTrue);
    EXPECT_EQ(frame.requests, 1);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 628);
    EXPECT_EQ(size.getHeight(), 634);
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 628);
    EXPECT_EQ(client.bottom, 634);
    EXPECT_EQ(scaling->setContentScaleFactor(2.0f), kResultTrue); // the same factor asks nothing
    EXPECT_EQ(frame.requests, 1);
    pump(150);
    screenshot(window, "view-628x634");

    // A frame that refuses leaves the size and the factor as they were.
    frame.cooperate = false;
    EXPECT_EQ(scaling->setContentScaleFactor(1.5f), kResultFalse);
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 628);
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 628);
    EXPECT_EQ(scaling->setContentScaleFactor(0.49f), kInvalidArgument);
    ViewRect proposed(0, 0, 10, 10);
    // The view has one size per factor, so a proposal is accepted by rewriting it: 10 x 10 comes
    // back as 628 x 634.
    EXPECT_EQ(view->checkSizeConstraint(&proposed), kResultTrue);
    EXPECT_EQ(proposed.getWidth(), 628);
    EXPECT_EQ(proposed.getHeight(), 634);
}

// The steps form one chain. Each part starts from the amount, history and focus the part before
// left behind, and the call counts add up, so steps cannot be moved or removed on their own.
TEST_F(EditorHostTest, DragKeysValueEntryHistoryAndPowerReachTheHost) {
    HWND window = open();
    ASSERT_NE(window, nullptr);

    // A drag up of 43 pixels (35.9 panel units) from the centre raises the amount by 35.9 / 180.
    mouse(window, WM_LBUTTONDOWN, knobX, knobY, MK_LBUTTON);
    // Moves to 197, 186, 175 and 164. The last one is already 43 pixels up, so the extra move
    // below repeats the position and must not add to the amount.
    for (int y = knobY - 10; y >= knobY - 43; y -= 11) mouse(window, WM_MOUSEMOVE, knobX, y, MK_LBUTTON);
    mouse(window, WM_MOUSEMOVE, knobX, knobY - 43, MK_LBUTTON);
    mouse(window, WM_LBUTTONUP, knobX, knobY - 43);
    // 43 pixels are 43 / 1.199 = 35.86 panel units, and 35.86 / 180 = 0.199, so the amount ends
    // near 0.699.
    EXPECT_NEAR(amount(), 0.5 + 43.0 / (265.0 / 221.0) / 180.0, 1e-6);
    EXPECT_EQ(countCalls(ComponentHandler::Kind::beginEdit, 1), 1);
    EXPECT_EQ(countCalls(ComponentHandler::Kind::endEdit, 1), 1);
    EXPECT_GE(countCalls(ComponentHandler::Kind::performEdit, 1), 1);

    // Keyboard: the click left the knob as the focus target, so Tab goes on to the lamp and
    // Shift+Tab comes back; each key is then one gesture.
    SetFocus(window);
    key(window, VK_TAB);
    EXPECT_EQ(focusedChild(window), 2);
    holdShift(true);
    key(window, VK_TAB);
    holdShift(false);
    EXPECT_EQ(focusedChild(window), 1);
    struct Step {
        WPARAM key;
        double expected;
    };
    // Home comes first, so the amount left by the drag does not matter. An arrow key then moves by
    // 0.01: from 1.0 down to 0.98, back up to 1.0 and finally to 0.99, which the box shows next.
    const Step steps[] = {{VK_HOME, 0.0}, {VK_END, 1.0},   {VK_DOWN, 0.99}, {VK_LEFT, 0.98},
                          {VK_UP, 0.99},  {VK_RIGHT, 1.0}, {VK_LEFT, 0.99}};
    for (const Step& step : steps) {
        key(window, step.key);
        EXPECT_NEAR(amount(), step.expected, 1e-9) << "key " << step.key;
    }
    // One gesture from the drag and one for each of the seven keys. Keys that follow each other
    // quickly are not merged.
    EXPECT_EQ(countCalls(ComponentHandler::Kind::beginEdit, 1), 1 + 7);

    // Enter opens the box over the readout with the value selected; typing replaces it.
    key(window, VK_RETURN);
    HWND box = entryBox(window);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_EQ(GetFocus(), box);
    // The amount is 0.99, and (0.99 - 0.5) x 200 = 98.
    EXPECT_EQ(windowText(box), "+98");
    SendMessageW(box, WM_CHAR, '5', 1);
    SendMessageW(box, WM_CHAR, '0', 1);
    EXPECT_EQ(windowText(box), "50");
    SendMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
    // The box is destroyed while it handles Enter, before SendMessageW returns, so its handle must
    // not be used for messages after this.
    EXPECT_EQ(entryBox(window), nullptr);
    EXPECT_FALSE(IsWindow(box));
    // A number typed without a sign counts as positive: 0.5 + 50 / 200 = 0.75.
    EXPECT_DOUBLE_EQ(amount(), 0.75);
    EXPECT_EQ(GetFocus(), window);

    // Undo and Redo by their header buttons.
    click(window, undoX, buttonY);
    // The typed value is one step in the history, so undoing it returns to the 0.99 of the last
    // arrow key.
    EXPECT_NEAR(amount(), 0.99, 1e-9);
    click(window, redoX, buttonY);
    EXPECT_DOUBLE_EQ(amount(), 0.75);
    click(window, undoX, buttonY);
    // The second undo goes one key further back, to the 1.0 before the last Left. Two redos then
    // replay 0.99 and 0.75.
    click(window, undoX, buttonY);
    EXPECT_NEAR(amount(), 1.0, 1e-9);
    click(window, redoX, buttonY);
    click(window, redoX, buttonY);
    EXPECT_DOUBLE_EQ(amount(), 0.75);

    // The power lamp: a click toggles the bypass, a press dragged off the lamp does not.
    EXPECT_EQ(bypass(), 0.0);
    click(window, powerX, powerY);
    EXPECT_EQ(bypass(), 1.0);
    // The press starts on the lamp, but the release comes 80 pixels to its left. The bypass must
    // keep the 1 from the click before.
    mouse(window, WM_LBUTTONDOWN, powerX, powerY, MK_LBUTTON);
    mouse(window, WM_MOUSEMOVE, powerX - 80, powerY, MK_LBUTTON);
    mouse(window, WM_LBUTTONUP, powerX - 80, powerY);
    EXPECT_EQ(bypass(), 1.0);
    // And by keys: the click left the lamp as the focus target; Tab goes on to Undo, Shift+Tab
    // back to the lamp, where Space presses and its release toggles.
    SetFocus(window);
    key(window, VK_TAB);
    EXPECT_EQ(focusedChild(window), 3);
    holdShift(true);
    key(window, VK_TAB);
    holdShift(false);
    EXPECT_EQ(focusedChild(window), 2);
    key(window, VK_SPACE);
    EXPECT_EQ(bypass(), 0.0);

    // The help menu, opened by its button and walked by keys; the status row is skipped.
    click(window, helpX, buttonY);
    // The five controls and the three menu rows, which take the ids 6 to 8.
    EXPECT_EQ(childCount(window), 8);
    screenshot(window, "menu-314x317");
    SetFocus(window);
    // Focus wraps around the rows: Down visits 7, 8 and then 6, and Up from 6 goes back to 8.
    key(window, VK_DOWN);
    EXPECT_EQ(focusedChild(window), 7);
    key(window, VK_DOWN);
    EXPECT_EQ(focusedChild(window), 8);
    key(window, VK_DOWN);
    EXPECT_EQ(focusedChild(window), 6);
    key(window, VK_UP);
    EXPECT_EQ(focusedChild(window), 8);
    // Escape closes the menu, so its three rows disappear from the tree and five children remain.
    key(window, VK_ESCAPE);
    EXPECT_EQ(childCount(window), 5);
    pump(100);
}

TEST_F(EditorHostTest, ASecondProcessReadsAndDrivesTheAccessibilityTree) {
    HWND window = open();
    ASSERT_NE(window, nullptr);

    // The client lists the whole tree before it runs these commands, so one run shows both the
    // untouched view and its answers. The hit test takes screen coordinates: 20 + 159 = 179 and 20
    // + 207 = 227.
    ClientReport first = runClient(
        window, {"name:6", "set:1:abc", "hit:" + std::to_string(hostX + knobX) + ":" + std::to_string(hostY + knobY)});
    ASSERT_EQ(first.line("object"), "object 0") << first.lines.size();
    EXPECT_EQ(first.line("count"), "count 5");
    struct Expected {
        int child;
        const char* name;
        long role;
        const char* value;
        const char* action;
    };
    const Expected tree[] = {
        {0, "Varnel", ROLE_SYSTEM_PANE, "automatic amount 0.00", "(null)"},
        {1, "Varnel", ROLE_SYSTEM_SLIDER, "Auto", "Edit signed amount"},
        {2, "Power", ROLE_SYSTEM_CHECKBUTTON, "On", "Toggle power"},
        {3, "Undo", ROLE_SYSTEM_PUSHBUTTON, "(null)", "Undo"},
        {4, "Redo", ROLE_SYSTEM_PUSHBUTTON, "(null)", "Redo"},
        {5, "Help", ROLE_SYSTEM_PUSHBUTTON, "(null)", "Press"},
    };
    // Six fields are required because index 5, the action, is read. The role is printed in
    // decimal, so std::stol reads it back directly.
    for (const Expected& e : tree) {
        const auto fields = first.childFields(e.child);
        ASSERT_GE(fields.size(), 6u) << "child " << e.child;
        EXPECT_EQ(fields[1], e.name) << "child " << e.child;
        EXPECT_EQ(std::stol(fields[2]), e.role) << "child " << e.child;
        EXPECT_EQ(fields[3], e.value) << "child " << e.child;
        EXPECT_EQ(fields[5], e.action) << "child " << e.child;
    }
    // The client prints the state with a 0x prefix, which std::stoul accepts for base 16.
    auto state = [](const ClientReport& r, int child) {
        const auto fields = r.childFields(child);
        return fields.size() > 4 ? std::stoul(fields[4], nullptr, 16) : 0xffffffffUL;
    };
    EXPECT_NE(state(first, 2) & STATE_SYSTEM_CHECKED, 0u); // lamp lit
    EXPECT_NE(state(first, 2) & STATE_SYSTEM_FOCUSABLE, 0u);
    EXPECT_NE(state(first, 3) & STATE_SYSTEM_UNAVAILABLE, 0u); // nothing to undo yet
    EXPECT_EQ(first.line("name 6"), "name 6 80070057");        // no menu rows while it is closed
    EXPECT_EQ(first.line("set 1"), "set 1 80070057");          // not a value
    EXPECT_EQ(first.line("hit"), "hit " + std::to_string(hostX + knobX) + " " + std::to_string(hostY + knobY) + " 0 1");

    // Type +50 into the box (taking the focus targets the knob), then read again and toggle the
    // power from the other process.
    SetFocus(window);
    key(window, VK_RETURN);
    HWND box = entryBox(window);
    ASSERT_NE(box, nullptr);
    SendMessageW(box, WM_CHAR, '5', 1);
    SendMessageW(box, WM_CHAR, '0', 1);
    SendMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_DOUBLE_EQ(amount(), 0.75);

    // The client prints its first listing before any command, so child 1 still reads +50 there.
    // The commands then run in order, which puts the second listing after the toggle but before
    // the new amount.
    ClientReport second = runClient(window, {"focus", "do:2", "list", "set:1:-25"});
    EXPECT_EQ(second.childFields(1).at(3), "+50");
    EXPECT_EQ(second.line("focus"), "focus 0 3 1"); // VT_I4, the knob
    EXPECT_EQ(second.line("do 2"), "do 2 0");
    EXPECT_EQ(bypass(), 1.0);
    EXPECT_EQ(second.line("set 1"), "set 1 0");
    // The text -25 set by the other process becomes 0.5 - 25 / 200 = 0.375.
    EXPECT_DOUBLE_EQ(amount(), 0.375);
    // The listing after the toggle: power off and unchecked, Undo now available.
    ClientReport listed;
    // childFields returns the first match, which would be the listing from before the toggle. So
    // the lines after the "do 2" answer go into a report of their own.
    bool afterToggle = false;
    for (const std::string& l : second.lines) {
        if (l.rfind("do 2", 0) == 0)
            afterToggle = true;
        else if (afterToggle)
            listed.lines.push_back(l);
    }
    EXPECT_EQ(listed.childFields(2).at(3), "Off");
    EXPECT_EQ(state(listed, 2) & STATE_SYSTEM_CHECKED, 0u);
    EXPECT_EQ(state(listed, 3) & STATE_SYSTEM_UNAVAILABLE, 0u);
}

TEST_F(EditorHostTest, AScreenReaderKeepingTheObjectDoesNotKeepTheRemovedView) {
    HWND window = open();
    ASSERT_NE(window, nullptr);
    bool released = false;
    // The callback runs on this thread from inside runClient while the client sleeps. The view is
    // thus removed between two uses of the same accessible object.
    ClientReport report = runClient(window, {"hold"}, [&](const std::string& line) {
        if (line != "holding" || view == nullptr) return;
        EXPECT_EQ(view->removed(), kResultOk);
        // A count of 0 shows that the object held by the client owns no reference to the view.
        // Clearing the member keeps TearDown from releasing the view a second time.
        released = view->release() == 0;
        view = nullptr;
    });
    EXPECT_TRUE(released);
    // The other process's object no longer reaches the view: it is told so instead.
    const std::string after = report.line("after");
    // A line has to be there at all, which shows that the client's late call came back with an
    // answer. The result must then be something other than 0, which is S_OK.
    EXPECT_FALSE(after.empty());
    EXPECT_NE(after, "after 0");
}

TEST_F(EditorHostTest, TwoViewsKeepTheClassRegisteredWhileEitherHasAWindow) {
    // Both closing orders are tried because the class must depend on neither the first nor the
    // last view attached.
    for (const bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
        IPlugView* views[2] = {createView(), createView()};
        ASSERT_TRUE(views[0] != nullptr && views[1] != nullptr);
        // Creating views registers nothing. The class appears with the first attach and goes with
        // the last window.
        EXPECT_FALSE(classRegistered());
        ASSERT_EQ(views[0]->attached(host, kPlatformTypeHWND), kResultTrue);
        ASSERT_EQ(views[1]->attached(host, kPlatformTypeHWND), kResultTrue);
        EXPECT_TRUE(classRegistered());
        IPlugView* firstOut = views[firstClosesFirst ? 0 : 1];
        IPlugView* secondOut = views[firstClosesFirst ? 1 : 0];
        firstOut->removed();
        EXPECT_TRUE(classRegistered());
        EXPECT_NE(viewWindow(), nullptr);
        pump(60); // the remaining view keeps painting and ticking
        secondOut->removed();
        EXPECT_FALSE(classRegistered());
        EXPECT_EQ(viewWindow(), nullptr);
        // These views are not kept in the fixture's member, so the test releases them itself. 0
        // means that no one else still holds them.
        EXPECT_EQ(firstOut->release(), 0u);
        EXPECT_EQ(secondOut->release(), 0u);
    }
}

TEST_F(EditorHostTest, ValueEntryBoxSitsOverTheReadoutAndClosesAsTheUserLeavesIt) {
    HWND window = open();
    ASSERT_NE(window, nullptr);
    constexpr int readoutX = 159, readoutY = 283; // panel (133, 192.5)

    // A double click on the readout opens the box at the readout's place, in its bold font.
    mouse(window, WM_LBUTTONDOWN, readoutX, readoutY, MK_LBUTTON);
    mouse(window, WM_LBUTTONUP, readoutX, readoutY);
    mouse(window, WM_LBUTTONDBLCLK, readoutX, readoutY, MK_LBUTTON);
    mouse(window, WM_LBUTTONUP, readoutX, readoutY);
    HWND box = entryBox(window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetDlgCtrlID(box), 1001);
    EXPECT_EQ(windowText(box), "Auto");
    RECT bounds{};
    GetWindowRect(box, &bounds);
    // A RECT is two points in a row, so a count of 2 converts both corners from screen to client
    // coordinates.
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&bounds), 2);
    // The edges are rounded to the nearest pixel: 117.5 is really 117.45 and gives 117, 269.04
    // gives 269, 201.3 gives 201 and 296.6 gives 297.
    EXPECT_EQ(bounds.left, 117);   // 98 x 314 / 262
    EXPECT_EQ(bounds.top, 269);    // 52 + 181 x 265 / 221
    EXPECT_EQ(bounds.right, 201);  // 168 x 314 / 262
    EXPECT_EQ(bounds.bottom, 297); // 52 + 204 x 265 / 221
    LOGFONTW font{};
    ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    // A negative height asks for the character height without the leading above it. 12 x 265 / 221
    // = 14.4, rounded to 14.
    EXPECT_EQ(font.lfHeight, -14); // 12 x 265 / 221
    // Both margins come packed in one value, the left in the low word and the right in the high
    // word.
    const LRESULT margins = SendMessageW(box, EM_GETMARGINS, 0, 0);
    EXPECT_EQ(LOWORD(margins), 2);
    EXPECT_EQ(HIWORD(margins), 2);
    EXPECT_EQ(SendMessageW(box, EM_GETLIMITTEXT, 0, 0), 127);
    // Light text on black, answered by the view for its box.
    HDC dc = CreateCompatibleDC(nullptr);
    // An edit control asks its parent for its colours. The parent sets the text and background
    // colours in the given context and returns the brush, so a plain memory context is enough to
    // read them back.
    const LRESULT brush =
        SendMessageW(window, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(box));
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetTextColor(dc), RGB(241, 244, 245));
    EXPECT_EQ(GetBkColor(dc), RGB(0, 0, 0));
    DeleteDC(dc);
    screenshot(window, "value-entry-314x317");
    // The box keeps the Tab, Enter and Escape keys for itself.
    EXPECT_NE(SendMessageW(box, WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTTAB, 0);
    // Screen readers hear it as "Varnel", where the system's property service keeps names (wine's
    // service does not: there the probe below fails and the name cannot be asked for).
    void* boxObject = nullptr;
    // The probe runs first, and the box's object is requested just when the service keeps names.
    // The name check is skipped when either fails.
    if (propertyServiceKeepsNames(box) && SUCCEEDED(AccessibleObjectFromWindow(box, static_cast<DWORD>(OBJID_CLIENT),
                                                                               __uuidof(IAccessible), &boxObject))) {
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        EXPECT_EQ(static_cast<IAccessible*>(boxObject)->get_accName(self, &name), S_OK);
        EXPECT_TRUE(name != nullptr && std::wstring(name) == L"Varnel");
        SysFreeString(name);
        static_cast<IAccessible*>(boxObject)->Release();
    }

    // Leaving the box commits what was typed.
    SendMessageW(box, WM_CHAR, '-', 1);
    SendMessageW(box, WM_CHAR, '2', 1);
    SendMessageW(box, WM_CHAR, '5', 1);
    // Moving the focus tells the box at once that it lost it, so the box has committed and closed
    // by the time SetFocus returns.
    SetFocus(window);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_DOUBLE_EQ(amount(), 0.375);

    // Escape closes without committing; Tab commits and moves on to the lamp.
    struct Close {
        WPARAM key;
        const char* typed;
        double expected;
        long focusAfter;
    };
    // The rows run in this order on purpose. Escape drops the 10 and must keep the 0.375 from
    // before, with the knob focused. Tab takes it: 0.5 + 10 / 200 = 0.55, with the lamp focused.
    const Close closes[] = {{VK_ESCAPE, "10", 0.375, 1}, {VK_TAB, "10", 0.55, 2}};
    for (const Close& close : closes) {
        SetFocus(window);
        mouse(window, WM_LBUTTONDBLCLK, readoutX, readoutY, MK_LBUTTON);
        mouse(window, WM_LBUTTONUP, readoutX, readoutY);
        box = entryBox(window);
        ASSERT_NE(box, nullptr);
        // The box opens with its text selected, so the first character replaces the old value.
        for (const char* c = close.typed; *c != 0; ++c) SendMessageW(box, WM_CHAR, static_cast<WPARAM>(*c), 1);
        SendMessageW(box, WM_KEYDOWN, close.key, 1);
        EXPECT_FALSE(IsWindow(box)) << "key " << close.key;
        EXPECT_DOUBLE_EQ(amount(), close.expected) << "key " << close.key;
        EXPECT_EQ(GetFocus(), window);
        EXPECT_EQ(focusedChild(window), close.focusAfter) << "key " << close.key;
    }

    // A double click on the knob disc resets to the centre.
    mouse(window, WM_LBUTTONDBLCLK, knobX, knobY, MK_LBUTTON);
    mouse(window, WM_LBUTTONUP, knobX, knobY);
    EXPECT_DOUBLE_EQ(amount(), 0.5);
}

// Some hosts call onFocus(true) before every key they forward: the open box keeps the focus and
// what is typed, and Enter commits it.
TEST_F(EditorHostTest, FocusTheHostAnnouncesBeforeEachKeyLeavesTheBoxOpen) {
    HWND window = open();
    ASSERT_NE(window, nullptr);
    SetFocus(window);
    EXPECT_EQ(view->onFocus(true), kResultTrue);
    key(window, VK_RETURN);
    HWND box = entryBox(window);
    ASSERT_NE(box, nullptr);
    for (const char c : {'5', '0'}) {
        // Losing the focus commits and closes the box, so the view must not move the focus to its
        // own window here while the box is open.
        EXPECT_EQ(view->onFocus(true), kResultTrue);
        // An assertion that ends the test, because the next message would go to a window that no
        // longer exists.
        ASSERT_TRUE(IsWindow(box)) << "closed before " << c;
        SendMessageW(box, WM_CHAR, static_cast<WPARAM>(c), 1);
    }
    EXPECT_EQ(view->onFocus(true), kResultTrue);
    ASSERT_TRUE(IsWindow(box));
    EXPECT_EQ(GetFocus(), box);
    EXPECT_EQ(windowText(box), "50");
    SendMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_DOUBLE_EQ(amount(), 0.75);
    EXPECT_EQ(GetFocus(), window);
}

// A host may size the view's window beyond what the view asked; every pixel of it is painted, the
// view at the origin at its own size and the rest in the panel's edge colour.
TEST_F(EditorHostTest, AWindowTheHostMadeLargerIsPaintedEverywhere) {
    HWND window = open();
    ASSERT_NE(window, nullptr);
    SetWindowPos(host, nullptr, 0, 0, 800, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
    ASSERT_TRUE(scaling);
    // At 1 the view already has its size and nothing is asked of the frame. At 2 the frame resizes
    // the host window and the view to 628 x 634.
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ASSERT_EQ(scaling->setContentScaleFactor(scale), kResultTrue);
        ViewRect asked;
        ASSERT_EQ(view->getSize(&asked), kResultTrue);
        // The window becomes 438 x 357 at factor 1 and 752 x 674 at factor 2, which leaves a strip
        // to the right of the view and one below it.
        const int width = asked.getWidth() + 124, height = asked.getHeight() + 40;
        // The window is resized directly and no onSize call follows, so the size the view asked
        // for still marks where its panel ends.
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump(100);
        screenshot(window, "view-wider-" + std::to_string(width) + "x" + std::to_string(height));

        const std::vector<std::uint32_t> pixels = printClient(window, width, height);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height);
        int wrongBeyond = 0, untouched = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
                if (x >= asked.getWidth() || y >= asked.getHeight())
                    wrongBeyond += p != 0x1e2223u ? 1 : 0;
                else
                    untouched += p == 0xff00ffu ? 1 : 0;
            }
        EXPECT_EQ(wrongBeyond, 0) << "pixels beyond the panel not in its edge colour";
        EXPECT_EQ(untouched, 0);
        // The header keeps its size and colour: the panel is not stretched into the window.
        EXPECT_EQ(pixels[static_cast<std::size_t>(8 * scale) * width + static_cast<int>(150 * scale)], 0x24292au);
        // Puts the window back to the view's own size, so the next factor starts from a matching
        // pair.
        SetWindowPos(window, nullptr, 0, 0, asked.getWidth(), asked.getHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

TEST_F(EditorHostTest, WindowAnswersTheSystemAndTheHostsKeysAndWheel) {
    HWND window = open();
    ASSERT_NE(window, nullptr);
    struct Question {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
        const char* what;
    };
    // The view claims the keys it uses itself. For others, such as F5, it answers 0 and leaves
    // them to the dialog or host.
    const LRESULT wantsKey = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
    const Question questions[] = {
        {WM_ERASEBKGND, 0, 0, 1, "background erase reports done"},
        {WM_MOUSEACTIVATE, 0, 0, MA_NOACTIVATE, "a click does not activate"},
        {WM_GETDLGCODE, VK_TAB, 0, wantsKey, "Tab"},
        {WM_GETDLGCODE, VK_HOME, 0, wantsKey, "Home"},
        {WM_GETDLGCODE, VK_DOWN, 0, wantsKey, "Down"},
        {WM_GETDLGCODE, VK_F5, 0, 0, "other keys"},
        {WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_WINDOW), 0, "objects other than the client area"},
    };
    for (const Question& q : questions)
        EXPECT_EQ(SendMessageW(window, q.message, q.wParam, q.lParam), q.answer) << q.what;

    // One wheel notch over the knob adds 0.01 (the wheel message carries screen coordinates).
    POINT knob{knobX, knobY};
    ClientToScreen(window, &knob);
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(knob.x, knob.y));
    EXPECT_NEAR(amount(), 0.51, 1e-9);

    // Another window taking the mouse ends a drag where it is: the gesture closes, later moves do nothing.
    mouse(window, WM_LBUTTONDOWN, knobX, knobY, MK_LBUTTON);
    mouse(window, WM_MOUSEMOVE, knobX, knobY - 24, MK_LBUTTON);
    // 24 pixels are 20 panel units, or 0.111, so the amount goes from 0.51 to about 0.62, well
    // above the bound checked below.
    const double dragged = amount();
    EXPECT_GT(dragged, 0.56);
    // Windows tells the view's window right away that it lost the capture. The move sent next,
    // although it still carries MK_LBUTTON, must find no drag running.
    SetCapture(host);
    mouse(window, WM_MOUSEMOVE, knobX, knobY - 60, MK_LBUTTON);
    ReleaseCapture();
    EXPECT_DOUBLE_EQ(amount(), dragged);
    // The counts are compared with each other because the wheel step before may have opened
    // gestures too. Equal counts mean none was left open.
    EXPECT_EQ(countCalls(ComponentHandler::Kind::endEdit, 1), countCalls(ComponentHandler::Kind::beginEdit, 1));

    // The host's own key and wheel calls, once the host has given the view the focus.
    EXPECT_EQ(view->onFocus(true), kResultTrue);
    EXPECT_EQ(view->onKeyDown(0, tovin::hostkey::end, 0), kResultTrue);
    EXPECT_DOUBLE_EQ(amount(), 1.0);
    EXPECT_EQ(view->onKeyDown(0, tovin::hostkey::home, 0), kResultTrue);
    EXPECT_DOUBLE_EQ(amount(), 0.0);
    // Three notches from 0 give 0.03. The distance is passed as a float, hence the wider
    // tolerance.
    EXPECT_EQ(view->onWheel(3.0f), kResultTrue);
    EXPECT_NEAR(amount(), 0.03, 1e-6);
    // kResultFalse tells the host that the key was not used, so the host can use it for itself.
    EXPECT_EQ(view->onKeyDown(0, tovin::hostkey::f1 + 4, 0) /* F5 */, kResultFalse);
    // Escape with nothing running is not the view's.
    EXPECT_EQ(view->onKeyDown(0, tovin::hostkey::escape, 0), kResultFalse);
}

TEST_F(EditorHostTest, HostKeysEditTheOpenBoxAndCaretMovesKeepTheirAnchor) {
    HWND window = open();
    ASSERT_NE(window, nullptr);
    SetFocus(window);
    key(window, VK_RETURN);
    HWND box = entryBox(window);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(windowText(box), "Auto");
    // EM_GETSEL reports the smaller index first, so a backward selection reads the same as a
    // forward one. Which end is the anchor shows up in where the next key moves.
    auto selection = [box] {
        DWORD start = 0, end = 0;
        SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return std::pair<DWORD, DWORD>(start, end);
    };
    using tovin::hostkey::back;
    using tovin::hostkey::end;
    using tovin::hostkey::home;
    using tovin::hostkey::left;
    using tovin::hostkey::right;
    constexpr int16 shift = tovin::hostmodifier::shift;
    struct Step {
        char16 character;
        int16 keyCode;
        int16 modifiers;
        const char* text;
        DWORD selStart, selEnd;
        const char* what;
    };
    // One continuous session: each row starts from the text and selection the row before left, so
    // the rows cannot be reordered. A row sends either a character or a key code, with the other
    // one 0.
    const Step steps[] = {
        {0, home, 0, "Auto", 0, 0, "Home collapses to the start"},
        {0, right, shift, "Auto", 0, 1, "Shift+Right extends from the anchor"},
        {0, end, shift, "Auto", 0, 4, "Shift+End extends to the end"},
        {0, left, 0, "Auto", 0, 0, "Left collapses a selection to its start"},
        {0, end, 0, "Auto", 4, 4, "End"},
        {0, left, shift, "Auto", 3, 4, "Shift+Left selects backwards"},
        {0, right, 0, "Auto", 4, 4, "Right collapses a selection to its end"},
        {0, back, 0, "Aut", 3, 3, "Backspace"},
        {'7', 0, 0, "Aut7", 4, 4, "a character is typed"},
        {0, home, 0, "Aut7", 0, 0, "Home again"},
        {0, end, shift, "Aut7", 0, 4, "select all by Shift+End"},
        {'-', 0, 0, "-", 1, 1, "typing replaces the selection"},
        {'3', 0, 0, "-3", 2, 2, "and goes on"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(view->onKeyDown(step.character, step.keyCode, step.modifiers), kResultTrue) << step.what;
        EXPECT_EQ(windowText(box), step.text) << step.what;
        EXPECT_EQ(selection(), std::make_pair(step.selStart, step.selEnd)) << step.what;
    }
    EXPECT_EQ(view->onKeyDown(0, tovin::hostkey::returnKey, 0), kResultTrue);
    EXPECT_FALSE(IsWindow(box));
    // The remaining text "-3" gives 0.5 - 3 / 200 = 0.485.
    EXPECT_DOUBLE_EQ(amount(), 0.485);
}

TEST_F(EditorHostTest, PrintRequestsPaintTheWholeViewIntoTheGivenContext) {
    HWND window = open();
    ASSERT_NE(window, nullptr);
    // The bitmap has exactly the view's design size, so each pixel in it belongs to the view and
    // none to the area around it.
    const std::vector<std::uint32_t> pixels = printClient(window, 314, 317);
    ASSERT_EQ(pixels.size(), 314u * 317u);
    // The header band's colour, away from its buttons and lettering, and no untouched pixel left.
    EXPECT_EQ(pixels[8 * 314 + 150], 0x24292au);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xff00ffu), 0);
}

struct WinEvent {
    DWORD event;
    LONG object;
    LONG child;
    bool operator==(const WinEvent&) const = default;
};
// Filled by noteWinEvent and read by the test on the same thread, so no lock is needed. Both are
// globals because the hook's callback has no parameter for user data.
std::vector<WinEvent> winEvents;
HWND eventWindow = nullptr;

// The hook covers the whole process. Comparing the window leaves out events from the host window
// and from other windows.
void CALLBACK noteWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (window == eventWindow) winEvents.push_back({event, object, child});
}

TEST_F(EditorHostTest, FocusStateAndReorderEventsNameTheClientObjectsChildren) {
    HWND window = open();
    ASSERT_NE(window, nullptr);
    eventWindow = window;
    winEvents.clear();
    // The range from REORDER to STATECHANGE also takes in FOCUS. Out-of-context events are
    // delivered through this thread's message loop, so none is noted until the test handles
    // messages.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_REORDER, EVENT_OBJECT_STATECHANGE, nullptr, noteWinEvent,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    // Pumps first, since the events are still queued at that point, then searches everything noted
    // since the test began and not just the latest event.
    auto seen = [](DWORD event, LONG child) {
        pump(50);
        for (const WinEvent& e : winEvents)
            if (e == WinEvent{event, OBJID_CLIENT, child}) return true;
        return false;
    };
    SetFocus(window);
    key(window, VK_TAB); // from the knob to the lamp
    EXPECT_TRUE(seen(EVENT_OBJECT_FOCUS, 2));
    click(window, powerX, powerY);
    EXPECT_TRUE(seen(EVENT_OBJECT_STATECHANGE, 2));
    // Opening the menu adds three children, so the event names the client object itself and not
    // one child.
    click(window, helpX, buttonY);
    EXPECT_TRUE(seen(EVENT_OBJECT_REORDER, CHILDID_SELF));
    UnhookWinEvent(hook);
    eventWindow = nullptr;
}

// Whether any timer message arrives for this thread within a while.
bool timerArrives(DWORD milliseconds) {
    // A null window makes the peek cover all windows of this thread, and the filter picks out
    // WM_TIMER. The message is removed without being dispatched, since its arrival is the whole
    // answer.
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        MSG message;
        if (PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) return true;
        pump(10);
    }
    return false;
}

// Each case takes a view through one order of calls and then meets the same checks at the end of
// the loop: no references, window, class or timer left. A case must therefore not release the view
// itself.
TEST_F(EditorHostTest, EveryTeardownOrderLeavesNoWindowTimerOrClass) {
    enum class Order {
        removedThenReleased,
        releasedUnattached,
        removedUnattachedThenReleased,
        attachedTwiceOver,
        hostWindowGoesFirst,
        removedInsideCreation,
        releasedWhileAttached,
    };
    const struct {
        Order order;
        const char* name;
    } cases[] = {
        {Order::removedThenReleased, "removed, then released"},
        {Order::releasedUnattached, "released without attaching"},
        {Order::removedUnattachedThenReleased, "removed without attaching, then released"},
        {Order::attachedTwiceOver, "attached, removed, attached again, removed, released"},
        {Order::hostWindowGoesFirst, "host window destroyed first, then removed and released"},
        {Order::removedInsideCreation, "removed by the host from inside window creation"},
        {Order::releasedWhileAttached, "released while still attached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view stays out of the fixture's member because the loop releases it, and TearDown
        // would otherwise do so again.
        IPlugView* subject = createView();
        ASSERT_NE(subject, nullptr);
        switch (c.order) {
        case Order::removedThenReleased:
            ASSERT_EQ(subject->attached(host, kPlatformTypeHWND), kResultTrue);
            pump(60);
            EXPECT_EQ(subject->removed(), kResultOk);
            break;
        case Order::releasedUnattached: break;
        case Order::removedUnattachedThenReleased: EXPECT_EQ(subject->removed(), kResultOk); break;
        case Order::attachedTwiceOver:
            // The second round shows that removed() brings the view back to a state from which it
            // can be attached again.
            for (int round = 0; round < 2; ++round) {
                ASSERT_EQ(subject->attached(host, kPlatformTypeHWND), kResultTrue);
                pump(60);
                EXPECT_NE(viewWindow(), nullptr);
                EXPECT_EQ(subject->removed(), kResultOk);
                EXPECT_EQ(viewWindow(), nullptr);
            }
            break;
        case Order::hostWindowGoesFirst:
            ASSERT_EQ(subject->attached(host, kPlatformTypeHWND), kResultTrue);
            pump(60);
            // Destroying the host window destroys the view's window with it. removed() then has to
            // succeed although its window is already gone.
            DestroyWindow(host);
            EXPECT_EQ(subject->removed(), kResultOk);
            // The later cases and TearDown need a host window, and the frame has to point at the
            // new one.
            host = makeHostWindow(314, 317);
            frame.host = host;
            break;
        case Order::removedInsideCreation:
            // The callback runs while attached() is still creating the window, so the view is
            // removed in the middle of its own attach. attached() must notice this and report
            // failure.
            onChildCreated = [subject] { subject->removed(); };
            EXPECT_EQ(subject->attached(host, kPlatformTypeHWND), kResultFalse);
            // Cleared before the next case, whose attach would otherwise call removed() on a view
            // that has been released.
            onChildCreated = nullptr;
            break;
        case Order::releasedWhileAttached:
            // No removed() call follows here, so the release below has to close the window and
            // stop the timer by itself.
            ASSERT_EQ(subject->attached(host, kPlatformTypeHWND), kResultTrue);
            pump(60);
            break;
        }
        // The order of the checks matters: the last reference goes first, and only then can the
        // window, the class and the timers be expected to be gone.
        EXPECT_EQ(subject->release(), 0u);
        EXPECT_EQ(viewWindow(), nullptr);
        EXPECT_FALSE(classRegistered());
        EXPECT_FALSE(timerArrives(150));
    }
}

} // namespace
