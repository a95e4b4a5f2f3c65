/*
 * Answers screen-reader calls by translating between COM types and the core's accessibility tree,
 * read live through view.logicState() so that no answer is cached. A typical call rejects a null
 * out pointer, clears the output, turns the VARIANT into a child number with childOf, asks the
 * tree and converts the reply with a helper from the top. The object holds a reference on the view
 * from construction to destruction, and tells the view of both events.
 */
#include "editor/platform/win32/Accessible.h"

#include "editor/platform/win32/KnobView.h"
#include "text/platform/win32/WideText.h"

#include <new>
#include <string>

namespace tovin::win32 {

namespace {

HRESULT fromResult(AccessibleResult result) noexcept {
    switch (result) {
    case AccessibleResult::ok: return S_OK;
    case AccessibleResult::nothing: return S_FALSE;
    case AccessibleResult::invalidArgument: return E_INVALIDARG;
    }
    // Reached only by a value outside the enumeration.
    return E_FAIL;
}

// The text as a new BSTR: S_FALSE with null for an empty text.
HRESULT toBstr(std::string_view text, BSTR* out) noexcept {
    *out = nullptr;
    if (text.empty()) return S_FALSE;
    try {
        // The conversion allocates and can throw. The exception must stop here, as toBstr is
        // noexcept and is called from COM methods; it is reported as E_OUTOFMEMORY, just like a
        // null from SysAllocStringLen.
        const std::wstring wide = text::wideFromUtf8(text);
        *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    } catch (...) {
        *out = nullptr;
    }
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

long roleOf(AccessibleRole role) noexcept {
    switch (role) {
    case AccessibleRole::pane: return ROLE_SYSTEM_PANE;
    case AccessibleRole::slider: return ROLE_SYSTEM_SLIDER;
    case AccessibleRole::checkButton: return ROLE_SYSTEM_CHECKBUTTON;
    case AccessibleRole::pushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::menuItem: return ROLE_SYSTEM_MENUITEM;
    case AccessibleRole::staticText: return ROLE_SYSTEM_STATICTEXT;
    }
    return ROLE_SYSTEM_CLIENT;
}

// The flags are independent, so several can combine: focusable and focused together give 0x100000
// | 0x4 = 0x100004.
long statesOf(std::uint32_t flags) noexcept {
    long states = 0;
    if ((flags & accessiblestate::unavailable) != 0) states |= STATE_SYSTEM_UNAVAILABLE;
    if ((flags & accessiblestate::focusable) != 0) states |= STATE_SYSTEM_FOCUSABLE;
    if ((flags & accessiblestate::focused) != 0) states |= STATE_SYSTEM_FOCUSED;
    if ((flags & accessiblestate::checked) != 0) states |= STATE_SYSTEM_CHECKED;
    if ((flags & accessiblestate::pressed) != 0) states |= STATE_SYSTEM_PRESSED;
    return states;
}

// Overwrites the variant without releasing what it held, so callers run VariantInit on it first.
void setChild(VARIANT* out, int child) noexcept {
    out->vt = VT_I4;
    out->lVal = child;
}

} // namespace

// When memory runs out the constructor does not run, so the view gains no reference and hears of
// no object.
Accessible* Accessible::create(KnobView& view) noexcept { return new (std::nothrow) Accessible(view); }

Accessible::Accessible(KnobView& view) noexcept : view(view) {
    view.addRef();
    view.accessibleCreated(this);
}

// The view is told before its reference is dropped: release() may be the last one, and the view
// could not be called after that.
Accessible::~Accessible() {
    view.accessibleDestroyed(this);
    view.release();
}

// The type is tested before lVal is read, so an empty or object variant gives -1. Callers decide
// what -1 means: most property getters answer E_INVALIDARG, while navigation and the default
// action answer S_FALSE.
int Accessible::childOf(const VARIANT& child) const noexcept {
    if (child.vt != VT_I4) return -1;
    const long id = child.lVal;
    return view.logicState().accessibility.childValid(static_cast<int>(id)) ? static_cast<int>(id) : -1;
}

//------------------------------------------------------------------------ IUnknown, IDispatch

HRESULT STDMETHODCALLTYPE Accessible::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // One pointer serves all three interfaces, as IAccessible derives from IDispatch and that from
    // IUnknown. It also keeps the IUnknown pointer the same for every query, which COM uses as the
    // object's identity.
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDispatch)) ||
        IsEqualIID(iid, __uuidof(IAccessible))) {
        *object = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Relaxed order is enough, since whoever adds a reference already holds one and the object cannot
// vanish meanwhile.
ULONG STDMETHODCALLTYPE Accessible::AddRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG STDMETHODCALLTYPE Accessible::Release() {
    // Acquire-release order makes the other threads' earlier writes visible to the thread that
    // deletes. The count is kept in a local because the member is gone after the delete.
    const ULONG left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// Reports no type information; the other IDispatch methods refuse to match, so clients must use
// the IAccessible methods directly.
HRESULT STDMETHODCALLTYPE Accessible::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Accessible::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Accessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return DISP_E_UNKNOWNNAME;
}

HRESULT STDMETHODCALLTYPE Accessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return DISP_E_MEMBERNOTFOUND;
}

//------------------------------------------------------------------------ IAccessible

HRESULT STDMETHODCALLTYPE Accessible::get_accParent(IDispatch** parent) {
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE Accessible::get_accChildCount(long* count) {
    if (count == nullptr) return E_POINTER;
    *count = view.logicState().accessibility.childCount();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Accessible::get_accChild(VARIANT child, IDispatch** dispatch) {
    if (dispatch == nullptr) return E_POINTER;
    *dispatch = nullptr;
    // A bad number is an error. A valid one gives null with S_FALSE, which tells the client to
    // keep asking this object with that child number.
    if (childOf(child) < 0) return E_INVALIDARG;
    return S_FALSE; // the children are simple elements
}

HRESULT STDMETHODCALLTYPE Accessible::get_accName(VARIANT child, BSTR* name) {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    const int id = childOf(child);
    if (id < 0) return E_INVALIDARG;
    return toBstr(view.logicState().accessibility.name(id), name);
}

HRESULT STDMETHODCALLTYPE Accessible::get_accValue(VARIANT child, BSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    const int id = childOf(child);
    if (id < 0) return E_INVALIDARG;
    // Held in a local so the characters stay alive until toBstr has copied them.
    const AmountText text = view.logicState().accessibility.value(id);
    return toBstr(text.view(), value);
}

HRESULT STDMETHODCALLTYPE Accessible::get_accDescription(VARIANT child, BSTR* description) {
    if (description == nullptr) return E_POINTER;
    *description = nullptr;
    const int id = childOf(child);
    if (id < 0) return E_INVALIDARG;
    return toBstr(view.logicState().accessibility.description(id).view(), description);
}

HRESULT STDMETHODCALLTYPE Accessible::get_accRole(VARIANT child, VARIANT* role) {
    if (role == nullptr) return E_POINTER;
    // Makes the variant VT_EMPTY before anything can fail, so an error return leaves the caller
    // nothing to free.
    VariantInit(role);
    const int id = childOf(child);
    if (id < 0) return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = roleOf(view.logicState().accessibility.role(id));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Accessible::get_accState(VARIANT child, VARIANT* state) {
    if (state == nullptr) return E_POINTER;
    VariantInit(state);
    const int id = childOf(child);
    if (id < 0) return E_INVALIDARG;
    state->vt = VT_I4;
    state->lVal = statesOf(view.logicState().accessibility.state(id));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Accessible::get_accHelp(VARIANT child, BSTR* help) {
    if (help == nullptr) return E_POINTER;
    *help = nullptr;
    // The child is still checked, so a wrong number can be told from an element without help text.
    return childOf(child) < 0 ? E_INVALIDARG : S_FALSE;
}

HRESULT STDMETHODCALLTYPE Accessible::get_accHelpTopic(BSTR* file, VARIANT child, long* topic) {
    if (file == nullptr || topic == nullptr) return E_POINTER;
    *file = nullptr;
    *topic = -1;
    return childOf(child) < 0 ? E_INVALIDARG : S_FALSE;
}

HRESULT STDMETHODCALLTYPE Accessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
    if (shortcut == nullptr) return E_POINTER;
    *shortcut = nullptr;
    return childOf(child) < 0 ? E_INVALIDARG : S_FALSE;
}

HRESULT STDMETHODCALLTYPE Accessible::get_accFocus(VARIANT* focus) {
    if (focus == nullptr) return E_POINTER;
    VariantInit(focus);
    const AccessibleFocus answer = view.logicState().accessibility.focus();
    switch (answer.kind) {
    case AccessibleFocus::Kind::none: return S_FALSE;
    case AccessibleFocus::Kind::child: setChild(focus, answer.child); return S_OK;
    // The value-entry box is a window with an accessible object of its own, so the answer is that
    // object instead of a child number. If it cannot be had, the focus is reported as none.
    case AccessibleFocus::Kind::valueEntry: {
        void* dispatch = nullptr;
        HWND box = view.valueEntryWindow();
        if (box == nullptr ||
            FAILED(AccessibleObjectFromWindow(box, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IDispatch), &dispatch)) ||
            dispatch == nullptr)
            return S_FALSE;
        focus->vt = VT_DISPATCH;
        // The reference obtained from AccessibleObjectFromWindow passes to the caller with the
        // variant, so no AddRef is needed here.
        focus->pdispVal = static_cast<IDispatch*>(dispatch);
        return S_OK;
    }
    }
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE Accessible::get_accSelection(VARIANT* selection) {
    if (selection == nullptr) return E_POINTER;
    VariantInit(selection);
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE Accessible::get_accDefaultAction(VARIANT child, BSTR* action) {
    if (action == nullptr) return E_POINTER;
    *action = nullptr;
    const int id = childOf(child);
    if (id < 0) return S_FALSE;
    return toBstr(view.logicState().accessibility.defaultAction(id), action);
}

HRESULT STDMETHODCALLTYPE Accessible::accSelect(long flags, VARIANT child) {
    const int id = childOf(child);
    if (id < 0) return E_INVALIDARG;
    // Only the take-focus bit is passed on; a request with other flags alone reaches select() as
    // false.
    return fromResult(view.logicState().accessibility.select(id, (flags & SELFLAG_TAKEFOCUS) != 0));
}

HRESULT STDMETHODCALLTYPE Accessible::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    *left = *top = *width = *height = 0;
    const int id = childOf(child);
    if (id < 0) return E_INVALIDARG;
    PixelRect box;
    HWND window = view.window();
    if (window == nullptr || !view.logicState().accessibility.location(id, box)) return S_FALSE;
    // The tree answers in client pixels and only the corner needs moving. With the client area at
    // screen (500, 300), a 40 x 40 box at (20, 30) is reported at (520, 330), still 40 x 40.
    POINT origin{box.left, box.top};
    ClientToScreen(window, &origin);
    *left = origin.x;
    *top = origin.y;
    *width = box.width();
    *height = box.height();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Accessible::accNavigate(long direction, VARIANT start, VARIANT* end) {
    if (end == nullptr) return E_POINTER;
    VariantInit(end);
    const int id = childOf(start);
    if (id < 0) return S_FALSE;
    // Directions not matched below, such as NAVDIR_UP, stay as other, and the tree decides the
    // answer.
    NavigateDirection way = NavigateDirection::other;
    if (direction == NAVDIR_FIRSTCHILD)
        way = NavigateDirection::firstChild;
    else if (direction == NAVDIR_LASTCHILD)
        way = NavigateDirection::lastChild;
    else if (direction == NAVDIR_NEXT)
        way = NavigateDirection::next;
    else if (direction == NAVDIR_PREVIOUS)
        way = NavigateDirection::previous;
    const int reached = view.logicState().accessibility.navigate(id, way);
    if (reached < 0) return S_FALSE;
    setChild(end, reached);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Accessible::accHitTest(long left, long top, VARIANT* child) {
    if (child == nullptr) return E_POINTER;
    VariantInit(child);
    HWND window = view.window();
    if (window == nullptr) return S_FALSE;
    POINT at{left, top};
    // The reverse of accLocation: with the client area at screen (500, 300), the point (520, 330)
    // is tested as (20, 30).
    ScreenToClient(window, &at);
    const int hit =
        view.logicState().accessibility.hitTest(Point{static_cast<double>(at.x), static_cast<double>(at.y)});
    if (hit < 0) return S_FALSE;
    setChild(child, hit);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Accessible::accDoDefaultAction(VARIANT child) {
    const int id = childOf(child);
    if (id < 0) return S_FALSE;
    return fromResult(view.logicState().accessibility.doDefaultAction(id));
}

HRESULT STDMETHODCALLTYPE Accessible::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE Accessible::put_accValue(VARIANT child, BSTR value) {
    const int id = childOf(child);
    // A null BSTR is turned away here, although COM often treats it as empty text; a non-null
    // empty one goes on to setValue.
    if (id < 0 || value == nullptr) return E_INVALIDARG;
    // The parser accepts at most 127 ASCII characters; a longer or non-ASCII text fails there.
    char text[valueEntryMaxLength * 4 + 8];
    const std::size_t length = text::utf8FromWideInto(std::wstring_view(value, SysStringLen(value)), text, sizeof text);
    // Refuses a length that leaves no room for a terminator, so setValue is not given a cut-off
    // text.
    if (length >= sizeof text) return E_INVALIDARG;
    return fromResult(view.logicState().accessibility.setValue(id, text));
}

} // namespace tovin::win32
