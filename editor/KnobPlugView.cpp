/*
 * Passes the host's calls on to the view logic and turns its answers into SDK result codes.
 * Entries that can set off host code run inside a Turn, which keeps the view alive and counts
 * nesting, so turnEnded runs once, at the end of the outermost entry. Size travels both ways: an
 * accepted onSize updates the SDK's rectangle, while a scale change made by the logic is copied
 * back through syncRect.
 */
#include "editor/KnobPlugView.h"

#include <chrono>
#include <cstring>

#include "editor/ProductPage.h"

namespace tovin {

using namespace Steinberg;

namespace {

tresult fromSizeResult(SizeResult result) noexcept {
    switch (result) {
    case SizeResult::ok: return kResultOk;
    case SizeResult::invalidArgument: return kInvalidArgument;
    case SizeResult::refused: break;
    }
    return kResultFalse;
}

} // namespace

// Whether to hold a reference is decided once, on entry. The destructor then releases exactly what
// was taken, even if destruction begins while the turn runs.
KnobPlugView::Turn::Turn(KnobPlugView& view_) noexcept : view(view_), held(!view_.destroying) {
    if (held) view.addRef();
    ++view.turnDepth;
}

KnobPlugView::Turn::~Turn() {
    // turnEnded comes before release, because release may drop the last reference and delete the
    // view. A nested turn takes the depth from 2 to 1 and skips the call.
    if (--view.turnDepth == 0) view.turnEnded();
    if (held) view.release();
}

KnobPlugView::KnobPlugView(KnobClient& client, std::unique_ptr<OwnedUpdateCheck> updates_,
                           FIDString platformType) noexcept
    : CPluginView(nullptr), updates(std::move(updates_)), logic(client, *this, updates.get(), productPageAddress()),
      platform(platformType) {
    rect = ViewRect(0, 0, designWidth, designHeight);
}

KnobPlugView::~KnobPlugView() = default;

void KnobPlugView::beginDestroy() noexcept {
    // From here on a Turn takes no reference. With the count already at zero, an addRef and
    // release pair would reach zero again and delete the view a second time.
    destroying = true;
    logic.beginDestroy();
}

tresult PLUGIN_API KnobPlugView::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, IPlugViewContentScaleSupport::iid, IPlugViewContentScaleSupport)
    QUERY_INTERFACE(iid, obj, IPlugView::iid, IPlugView)
    return CPluginView::queryInterface(iid, obj);
}

tresult PLUGIN_API KnobPlugView::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, platform) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API KnobPlugView::onWheel(float distance) {
    if (hostInputBlocked()) return kResultFalse;
    const Turn turn(*this);
    return logic.pointer.hostWheel(distance) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API KnobPlugView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    if (hostInputBlocked()) return kResultFalse;
    const Turn turn(*this);
    const KeyEvent event = keyFromHost(static_cast<char16_t>(key), keyCode, modifiers);
    return logic.keys.hostKeyDown(event) == KeyResult::handled ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API KnobPlugView::onKeyUp(char16 key, int16 keyCode, int16 modifiers) {
    if (hostInputBlocked()) return kResultFalse;
    const Turn turn(*this);
    const KeyEvent event = keyFromHost(static_cast<char16_t>(key), keyCode, modifiers);
    return logic.keys.hostKeyUp(event) == KeyResult::handled ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API KnobPlugView::onSize(ViewRect* newSize) {
    if (newSize == nullptr) return kInvalidArgument;
    const Turn turn(*this);
    const SizeResult result = logic.sizing.onSize(newSize->getWidth(), newSize->getHeight());
    // The rectangle, position included, is taken over only when the logic accepts the size;
    // otherwise the previous one stands.
    if (result == SizeResult::ok) rect = *newSize;
    return fromSizeResult(result);
}

tresult PLUGIN_API KnobPlugView::onFocus(TBool state) {
    const Turn turn(*this);
    logic.keys.hostFocus(state != 0);
    return kResultOk;
}

tresult PLUGIN_API KnobPlugView::checkSizeConstraint(ViewRect* proposed) {
    if (proposed == nullptr) return kInvalidArgument;
    const PixelRect fitted =
        logic.sizing.checkSizeConstraint(PixelRect{proposed->left, proposed->top, proposed->right, proposed->bottom});
    *proposed = ViewRect(fitted.left, fitted.top, fitted.right, fitted.bottom);
    return kResultOk;
}

tresult PLUGIN_API KnobPlugView::setContentScaleFactor(ScaleFactor factor) {
    const Turn turn(*this);
    const SizeResult result = logic.sizing.setContentScaleFactor(static_cast<double>(factor));
    // Runs whatever the result, so the rectangle follows the logic's size even after a refusal.
    syncRect();
    return fromSizeResult(result);
}

// The top-left corner stays and only the far edges move: a rectangle at (10, 20) with a size of
// 300 x 200 becomes (10, 20, 310, 220).
void KnobPlugView::syncRect() noexcept {
    const ViewSize size = logic.sizing.size();
    if (rect.getWidth() != size.width || rect.getHeight() != size.height)
        rect = ViewRect(rect.left, rect.top, rect.left + size.width, rect.top + size.height);
}

ResizeAnswer KnobPlugView::requestResize(int width, int height) noexcept {
    if (plugFrame == nullptr) return ResizeAnswer::noFrame;
    ViewRect wanted(rect.left, rect.top, rect.left + width, rect.top + height);
    const Turn turn(*this);
    // Holds its own reference on the frame, since the host may replace plugFrame while resizeView
    // runs.
    IPtr<IPlugFrame> frame(plugFrame);
    return frame->resizeView(this, &wanted) == kResultTrue ? ResizeAnswer::accepted : ResizeAnswer::refused;
}

double KnobPlugView::nowSeconds() noexcept {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace tovin
