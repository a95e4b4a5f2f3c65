#include "editor/platform/x11/WindowHost.h"

#include "editor/ViewPainter.h"
#include "toolkit/platform/x11/WindowCopy.h"

namespace tovin::x11 {

using namespace Steinberg;

namespace {

// How long removal waits for a clipboard manager to take copied text: long enough for a manager
// on the same desktop, short enough that a stuck one does not hold up the host.
constexpr int clipboardHandOverMs = 250;

RunLoopLink::Timer slotOf(TimerId id) noexcept {
    return id == TimerId::updatePoll ? RunLoopLink::Timer::updatePoll : RunLoopLink::Timer::frame;
}

} // namespace

WindowHost::WindowHost(KnobClient& client, std::unique_ptr<ViewDrawing> painter_,
                       std::unique_ptr<OwnedUpdateCheck> updates)
    : KnobPlugView(client, std::move(updates), kPlatformTypeX11EmbedWindowID), painter(std::move(painter_)) {}

WindowHost::~WindowHost() = default;

void WindowHost::turnEnded() noexcept {
    if (paintPending) paint();
    if (embedded.display() != nullptr) XFlush(embedded.display());
}

bool WindowHost::openWindow(Window parent) noexcept {
    if (!embedded.open(parent, logic.sizing.size())) return false;
    clipboard = std::make_unique<SelectionClipboard>(embedded.display(), embedded.window());
    return true;
}

void WindowHost::closeWindow() noexcept {
    runLoop.close();
    // Copied text lives only as long as its owner window; a clipboard manager can keep it.
    if (clipboard && embedded.window() != None) clipboard->handOver(clipboardHandOverMs);
    clipboard.reset();
    backBuffer.reset();
    embedded.close();
    windowFocused = false;
    viewFocused = false;
}

void WindowHost::invalidate() noexcept {
    paintPending = true;
    if (!insideTurn()) paint();
}

bool WindowHost::startTimer(TimerId id, unsigned periodMs) noexcept {
    return runLoop.startTimer(slotOf(id), periodMs, [this, id] { tick(id); });
}

void WindowHost::stopTimer(TimerId id) noexcept { runLoop.stopTimer(slotOf(id)); }

double WindowHost::doubleClickIntervalSeconds() noexcept { return embedded.pointer().doubleClickMs / 1000.0; }

void WindowHost::setWindowSize(int width, int height) noexcept {
    rect = ViewRect(rect.left, rect.top, rect.left + width, rect.top + height);
    backBuffer.reset();
    if (embedded.resizeView({width, height})) {
        backBuffer.reset();
        invalidate();
    }
}

void WindowHost::windowResized(int width, int height) noexcept {
    if (!embedded.configured(width, height)) return;
    backBuffer.reset();
    invalidate();
}

void WindowHost::takeFocus() noexcept {
    if (!embedded.isOpen()) return;
    if (!windowFocused) embedded.requestFocus();
    // X answers with a FocusIn event later; the view counts as focused at once, as the core expects
    // of a focus change it asked for.
    windowFocused = true;
    innerFocusLost();
    setViewFocus(true);
}

void WindowHost::setViewFocus(bool focused) noexcept {
    if (viewFocused == focused) return;
    viewFocused = focused;
    if (focused)
        logic.keys.focusGained();
    else
        logic.keys.focusLost();
}

void WindowHost::paint() noexcept {
    paintPending = false;
    cairo_surface_t* windowSurface = embedded.surface();
    if (embedded.window() == None || windowSurface == nullptr || !painter) return;
    ViewPaintState state = logic.paintState();
    if (state.widthPx <= 0 || state.heightPx <= 0) return;
    state.windowWidthPx = embedded.size().width;
    state.windowHeightPx = embedded.size().height;
    const ViewSize size = paintedSize(state);
    if (backBuffer && (backBuffer->width() != size.width || backBuffer->height() != size.height)) backBuffer.reset();
    if (!backBuffer) backBuffer = painter->canvases().createBitmap(size.width, size.height);
    if (!backBuffer) return;
    painter->paint(*backBuffer, state);

    LockedPixels pixels;
    if (!backBuffer->lock(LockAccess::readWrite, PixelLayout::premultiplied, pixels)) return;
    cairo_surface_t* image = cairo_image_surface_create_for_data(pixels.scan0, CAIRO_FORMAT_ARGB32, pixels.width,
                                                                 pixels.height, static_cast<int>(pixels.strideBytes));
    paintOverlay(image);
    copyToWindow(windowSurface, image);
    cairo_surface_destroy(image);
    backBuffer->unlock(pixels);
}

} // namespace tovin::x11
