#include "editor/KnobViewLogic.h"

#include <algorithm>
#include <cmath>

#include "editor/UpdateCheck.h"
#include "editor/ViewPaintState.h"
#include "params/KnobClient.h"

namespace tovin {

namespace {

using updates::UpdateStatus;

constexpr double centre = 0.5;
constexpr double animationSeconds = 0.28; // long enough for the ring to settle after a change
constexpr double dragThreshold = 2.0;     // panel units before a press becomes a drag
constexpr double dragRange = 180.0;       // panel units for the whole range (about 216 px)
constexpr double fineDragRange = 1800.0;
constexpr double keyStep = 0.01; // arrows and wheel notches: 2 on the readout
constexpr double fineKeyStep = 0.001;
constexpr int enterKeyCode = 13;
constexpr int spaceKeyCode = 32;

constexpr int menuRowUserGuide = 6;
constexpr int menuRowReport = 7;
constexpr int menuRowCheck = 8;
constexpr int menuRowDownload = 10;

int pressKeyCode(VirtualKey key) noexcept {
    if (key == VirtualKey::enter) return enterKeyCode;
    if (key == VirtualKey::space) return spaceKeyCode;
    return 0;
}

// Host key-up events may carry only the character.
bool releasesKey(const KeyEvent& event, int code) noexcept {
    if (code == enterKeyCode) return event.key == VirtualKey::enter || event.character == U'\r';
    if (code == spaceKeyCode) return event.key == VirtualKey::space || event.character == U' ';
    return false;
}

} // namespace

KnobViewLogic::KnobViewLogic(KnobClient& client_, ViewHost& host_, UpdateCheck* updates,
                             std::string_view productPage) noexcept
    : client(client_), host(host_), updateCheck(updates), productPageAddress(productPage) {}

KnobViewLogic::~KnobViewLogic() {
    if (amountGestureOpen) {
        amountGestureOpen = false;
        client.endAmountEdit();
    }
}

double KnobViewLogic::clampedAmount() noexcept {
    const double value = client.amount();
    if (std::isnan(value)) return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

void KnobViewLogic::repaint() noexcept {
    if (windowExists) host.invalidate();
}

void KnobViewLogic::raise(AccessibleEventKind kind, int child) noexcept {
    if (windowExists) host.raiseAccessibleEvent(kind, child);
}

void KnobViewLogic::animate() noexcept { animateUntilTime = host.nowSeconds() + animationSeconds; }

bool KnobViewLogic::lampPressed() const noexcept {
    return powerKey != 0 || (powerPressedByMouse && powerPointerInside);
}

// --- Window lifecycle ---

std::uint64_t KnobViewLogic::beginAttach() noexcept { return ++generationCount; }

bool KnobViewLogic::finishAttach() noexcept {
    windowExists = true;
    if (!host.startTimer(TimerId::frame, frameTimerMs)) return false;
    cachedBypass = client.bypassed();
    monitor.restart();
    monitor.poll(client, host.nowSeconds());
    repaint();
    return true;
}

void KnobViewLogic::removed() noexcept {
    if (insideRemoved) return;
    insideRemoved = true;
    ++generationCount;
    animateUntilTime = 0.0;
    recordedCtrl = false;
    closeValueEntry(false, false, false);
    cancelPowerPress();
    endDrag();
    if (windowExists) {
        cancelUpdateCheck();
        windowExists = false;
        host.stopTimer(TimerId::frame);
    }
    insideRemoved = false;
}

void KnobViewLogic::windowDestroyed() noexcept {
    if (!windowExists) return;
    cancelUpdateCheck();
    closeValueEntry(false, false, false);
    host.stopTimer(TimerId::frame);
    windowExists = false;
    ++generationCount;
    endDrag();
}

// --- Size and content scale ---

SizeResult KnobViewLogic::onSize(int width, int height) noexcept {
    switch (checkViewSize(width, height)) {
    case SizeVerdict::invalidArgument: return SizeResult::invalidArgument;
    case SizeVerdict::refused: return SizeResult::refused;
    case SizeVerdict::accepted: break;
    }
    viewSize = {width, height};
    if (windowExists) host.setWindowSize(width, height);
    layoutValueEntry();
    repaint();
    return SizeResult::ok;
}

PixelRect KnobViewLogic::checkSizeConstraint(const PixelRect& proposed) const noexcept {
    const ViewSize wanted = scaledViewSize(scale);
    return {proposed.left, proposed.top, proposed.left + wanted.width, proposed.top + wanted.height};
}

SizeResult KnobViewLogic::setContentScaleFactor(double factor) noexcept {
    if (!validContentScale(factor)) return SizeResult::invalidArgument;
    if (insideScale) return SizeResult::refused;
    if (factor == scale) return SizeResult::ok;
    insideScale = true;
    const ViewSize oldSize = viewSize;
    const double oldScale = scale;
    scale = factor;
    const ViewSize wanted = scaledViewSize(factor);
    SizeResult result = SizeResult::refused;
    switch (host.requestResize(wanted.width, wanted.height)) {
    case ResizeAnswer::noFrame: result = onSize(wanted.width, wanted.height); break;
    // The host answers yes and then may never deliver the size; only the arrived size counts.
    case ResizeAnswer::accepted: result = viewSize == wanted ? SizeResult::ok : SizeResult::refused; break;
    case ResizeAnswer::refused: result = SizeResult::refused; break;
    }
    if (result != SizeResult::ok) {
        scale = oldScale;
        onSize(oldSize.width, oldSize.height);
    }
    insideScale = false;
    return result;
}

// --- Amount gestures ---

bool KnobViewLogic::beginAmountGesture() noexcept {
    const std::uint64_t gen = generationCount;
    cancelPowerPress();
    endAmountGesture();
    if (!unchanged(gen)) return false;
    const double value = clampedAmount();
    dragStartValue = value;
    gestureBeginValue = value;
    gestureGeneration = generationCount;
    gestureBeginRevision = client.revision(static_cast<std::uint8_t>(ValueKind::amount));
    amountGestureOpen = true;
    client.beginAmountEdit();
    return unchanged(gen);
}

void KnobViewLogic::setAmountInGesture(double value) noexcept {
    if (!windowExists || !amountGestureOpen || !std::isfinite(value) || gestureGeneration != generationCount ||
        valueChangeRunning)
        return;
    valueChangeRunning = true;
    client.setAmount(std::clamp(value, 0.0, 1.0));
    valueChangeRunning = false;
    if (!windowExists) return;
    animate();
    repaint();
}

void KnobViewLogic::endAmountGesture() noexcept {
    if (!amountGestureOpen) return;
    amountGestureOpen = false;
    dragState = -1;
    recordEdit(ValueKind::amount, gestureBeginValue, clampedAmount(), gestureBeginRevision);
    client.endAmountEdit();
}

void KnobViewLogic::changeAmountOnce(double value) noexcept {
    if (beginAmountGesture()) setAmountInGesture(value);
    endAmountGesture();
}

void KnobViewLogic::resetToCentre() noexcept {
    if (client.amount() == centre) return;
    changeAmountOnce(centre);
}

void KnobViewLogic::endDrag() noexcept {
    const bool wasArmed = dragState == 0;
    dragState = -1;
    endAmountGesture();
    if (wasArmed) host.releaseMouse();
}

void KnobViewLogic::cancelDrag() noexcept {
    const bool wasArmed = dragState == 0;
    dragState = -1;
    if (amountGestureOpen) {
        setAmountInGesture(dragStartValue);
        // Closed without a record: a cancelled drag leaves no trace in the history.
        amountGestureOpen = false;
        client.endAmountEdit();
    }
    if (wasArmed) host.releaseMouse();
    repaint();
}

void KnobViewLogic::dragTo(double panelY, bool fine) noexcept {
    if (dragState != 0 || panelY == lastY) return;
    if (!amountGestureOpen) {
        if (std::fabs(panelY - lastY) < dragThreshold) return;
        if (!beginAmountGesture()) {
            endAmountGesture();
            return;
        }
        dragState = 0; // beginning closed any older gesture, which also clears the drag
    }
    const double next = clampedAmount() + (lastY - panelY) / (fine ? fineDragRange : dragRange);
    setAmountInGesture(next);
    lastY = panelY;
}

// --- Power switch ---

void KnobViewLogic::pressPowerByMouse() noexcept {
    const std::uint64_t gen = generationCount;
    powerKey = 0;
    target = FocusTarget::power;
    focusFlag = false;
    host.takeFocus();
    if (!unchanged(gen)) return;
    powerPressedByMouse = true;
    powerPointerInside = true;
    host.captureMouse();
    if (!unchanged(gen)) return;
    raise(AccessibleEventKind::focus, accessible::power);
    raise(AccessibleEventKind::stateChange, accessible::power);
    repaint();
}

void KnobViewLogic::cancelPowerPress() noexcept {
    if (!powerPressedByMouse && powerKey == 0) return;
    const bool wasDrawnPressed = lampPressed();
    const bool byMouse = powerPressedByMouse;
    powerPressedByMouse = false;
    powerPointerInside = false;
    powerKey = 0;
    if (byMouse) host.releaseMouse();
    if (wasDrawnPressed) {
        repaint();
        raise(AccessibleEventKind::stateChange, accessible::power);
    }
}

void KnobViewLogic::refreshPowerState() noexcept {
    const bool bypass = client.bypassed();
    if (bypass != cachedBypass) {
        cachedBypass = bypass;
        raise(AccessibleEventKind::stateChange, accessible::power);
    }
    repaint();
}

void KnobViewLogic::togglePower() noexcept {
    if (toggleRunning || !windowExists) return;
    const std::uint64_t gen = generationCount;
    endDrag();
    if (!unchanged(gen)) return;
    toggleRunning = true;
    const bool before = client.bypassed();
    const std::uint64_t revision = client.revision(static_cast<std::uint8_t>(ValueKind::bypass));
    client.beginBypassEdit();
    if (unchanged(gen)) client.setBypassed(!before);
    client.endBypassEdit();
    toggleRunning = false;
    if (!unchanged(gen)) return;
    recordEdit(ValueKind::bypass, before ? 1.0 : 0.0, client.bypassed() ? 1.0 : 0.0, revision);
    refreshPowerState();
}

// --- Buttons, pointer ---

void KnobViewLogic::endButtonPress() noexcept {
    if (pressedButton == HitCode::none) return;
    const bool byMouse = buttonKey == 0;
    pressedButton = HitCode::none;
    buttonPointerInside = false;
    buttonKey = 0;
    pressedLook = HitCode::none;
    if (byMouse) host.releaseMouse();
    repaint();
}

void KnobViewLogic::pointerDown(const PointerEvent& event) noexcept {
    if (event.button != PointerButton::left || !live()) return;
    endButtonPress();
    const Point overlay = pixelToOverlay({event.x, event.y}, viewSize);
    const HitCode code = hitTestOverlay(overlay, menuIsOpen, status);
    if (code == HitCode::undo || code == HitCode::redo) {
        const bool undoing = code == HitCode::undo;
        if (undoing ? !editHistory.undoAvailable() : !editHistory.redoAvailable()) return;
        const std::uint64_t gen = generationCount;
        closeValueEntry(true, false, false);
        cancelPowerPress();
        endDrag();
        if (!unchanged(gen)) return;
        pressedButton = code;
        buttonPointerInside = true;
        buttonKey = 0;
        pressedLook = code;
        target = undoing ? FocusTarget::undo : FocusTarget::redo;
        focusFlag = false;
        repaint();
        host.takeFocus();
        if (!unchanged(gen)) return;
        host.captureMouse();
        return;
    }
    if (code == HitCode::help) {
        menuIsOpen = !menuIsOpen;
        hover = HitCode::unset;
        if (menuIsOpen) menuRow = menuRowUserGuide;
        runAction(Action::help);
        return;
    }
    if (!menuIsOpen) {
        if (overlay.y < headerHeight)
            runAction(Action::help);
        else
            panelClick(event, false);
        return;
    }
    switch (code) {
    case HitCode::checkUpdates: runAction(Action::checkUpdates); return;
    case HitCode::download: runAction(Action::download); return;
    case HitCode::statusRow: runAction(Action::status); return;
    default: break;
    }
    menuIsOpen = false;
    hover = HitCode::unset;
    if (code == HitCode::userGuide)
        runAction(Action::userGuide);
    else if (code == HitCode::reportIssue)
        runAction(Action::reportIssue);
    else
        runAction(Action::help);
}

void KnobViewLogic::pointerDoubleClick(const PointerEvent& event) noexcept {
    if (event.button != PointerButton::left || !live() || menuIsOpen) return;
    if (pixelToPanel({event.x, event.y}, viewSize).y < 0.0) return;
    panelClick(event, true);
}

void KnobViewLogic::panelClick(const PointerEvent& event, bool doubleClick) noexcept {
    const Point panel = pixelToPanel({event.x, event.y}, viewSize);
    const bool ctrl = (event.modifiers & modifier::control) != 0 || recordedCtrl;
    const std::uint64_t gen = generationCount;
    closeValueEntry(true, false, false);
    endDrag();
    if (!unchanged(gen)) return;
    if (inPowerArea(panel)) {
        pressPowerByMouse();
        return;
    }
    if (!inKnobArea(panel)) return;
    cancelPowerPress();
    target = FocusTarget::knob;
    focusFlag = false;
    host.takeFocus();
    if (!unchanged(gen)) return;
    animate();
    if (doubleClick) {
        if (inReadout(panel) && !ctrl)
            openValueEntry();
        else
            resetToCentre();
    } else if (ctrl) {
        resetToCentre();
    } else {
        dragState = 0;
        lastY = panel.y;
        host.captureMouse();
    }
    repaint();
}

void KnobViewLogic::pointerMove(const PointerEvent& event) noexcept {
    if (!windowExists) return;
    const Point pixel{event.x, event.y};
    const HitCode code = hitTestOverlay(pixelToOverlay(pixel, viewSize), menuIsOpen, status);
    if (pressedButton != HitCode::none) {
        const bool inside = code == pressedButton;
        if (inside != buttonPointerInside) {
            buttonPointerInside = inside;
            pressedLook = inside ? pressedButton : HitCode::none;
            repaint();
        }
        return;
    }
    if (code != hover) {
        hover = code;
        repaint();
    }
    if (menuIsOpen) return;
    const Point panel = pixelToPanel(pixel, viewSize);
    if (powerPressedByMouse) {
        const bool inside = inPowerArea(panel);
        if (inside != powerPointerInside) {
            powerPointerInside = inside;
            repaint();
            raise(AccessibleEventKind::stateChange, accessible::power);
        }
    }
    if (event.leftButtonDown && dragState == 0) dragTo(panel.y, (event.modifiers & modifier::shift) != 0);
}

void KnobViewLogic::pointerUp(const PointerEvent& event) noexcept {
    if (event.button != PointerButton::left || !windowExists) return;
    const Point pixel{event.x, event.y};
    if (pressedButton != HitCode::none) {
        const HitCode pressed = pressedButton;
        endButtonPress();
        if (hitTestOverlay(pixelToOverlay(pixel, viewSize), menuIsOpen, status) == pressed)
            runHistory(pressed == HitCode::undo);
        return;
    }
    if (powerPressedByMouse) {
        const bool inside = inPowerArea(pixelToPanel(pixel, viewSize));
        cancelPowerPress();
        if (inside) togglePower();
        return;
    }
    endDrag();
    repaint();
}

bool KnobViewLogic::wheel(const WheelEvent& event) noexcept {
    if (!live() || menuIsOpen || !std::isfinite(event.delta)) return false;
    const Point panel = pixelToPanel({event.x, event.y}, viewSize);
    if (panel.y < 0.0) return false;
    if (entryOpen && inReadout(panel)) return false;
    const std::uint64_t gen = generationCount;
    closeValueEntry(true, false, false);
    if (!unchanged(gen) || !inKnobArea(panel)) return false;
    const double step = (event.modifiers & modifier::shift) != 0 ? fineKeyStep : keyStep;
    changeAmountOnce(clampedAmount() + event.delta / wheelNotch * step);
    return true;
}

bool KnobViewLogic::hostWheel(double distance) noexcept {
    if (!live() || entryOpen || !focusFlag || !std::isfinite(distance) || target != FocusTarget::knob) return false;
    changeAmountOnce(clampedAmount() + distance * keyStep);
    return true;
}

void KnobViewLogic::captureLost() noexcept {
    endButtonPress();
    cancelPowerPress();
    endDrag();
}

void KnobViewLogic::cancelMode() noexcept {
    captureLost();
    closeValueEntry(false, false, false);
}

void KnobViewLogic::focusGained() noexcept {
    focusFlag = true;
    if (target == FocusTarget::none) target = FocusTarget::knob;
    repaint();
}

void KnobViewLogic::focusLost() noexcept {
    focusFlag = false;
    recordedCtrl = false;
    endButtonPress();
    cancelPowerPress();
    endDrag();
    repaint();
}

void KnobViewLogic::hostFocus(bool focused) noexcept {
    // Some hosts announce focus before every key they forward: with the box open the focus is
    // already inside the view, and pulling it to the view's window would commit the box unfinished.
    if (focused && entryOpen) return;
    if (focused) {
        focusFlag = true;
        if (target == FocusTarget::none) target = FocusTarget::knob;
        if (windowExists) host.takeFocus();
    } else {
        const std::uint64_t gen = generationCount;
        focusFlag = false;
        recordedCtrl = false;
        closeValueEntry(true, false, false);
        if (generation() != gen) return;
        cancelPowerPress();
        endDrag();
    }
    repaint();
}

// --- Help menu and actions ---

void KnobViewLogic::runAction(Action action) noexcept {
    if (!live()) return;
    const std::uint64_t gen = generationCount;
    closeValueEntry(false, false, false);
    cancelPowerPress();
    endDrag();
    if (!unchanged(gen)) return;
    switch (action) {
    case Action::help:
        if (!menuIsOpen) cancelUpdateCheck();
        break;
    case Action::userGuide: openUserGuide(); break;
    case Action::reportIssue: openReport(); break;
    case Action::checkUpdates:
        if (menuRow == menuRowDownload) menuRow = menuRowCheck;
        requestUpdateCheck();
        break;
    case Action::download:
        if (status == UpdateStatus::available && updateCheck != nullptr &&
            updateCheck->acceptsDownloadAddress(productPageAddress))
            host.openWebAddress(productPageAddress);
        if (!unchanged(gen)) return;
        closeMenu();
        cancelUpdateCheck();
        break;
    case Action::status: break;
    }
    if (!unchanged(gen)) return;
    repaint();
    raise(AccessibleEventKind::reorder, accessible::self);
}

void KnobViewLogic::openUserGuide() noexcept {
    if (!productPageAddress.empty()) host.openWebAddress(productPageAddress);
}

void KnobViewLogic::openReport() noexcept { host.openReportDialog(); }

void KnobViewLogic::closeMenu() noexcept {
    if (!menuIsOpen) return;
    menuIsOpen = false;
    hover = HitCode::unset;
    cancelUpdateCheck();
}

void KnobViewLogic::setStatus(UpdateStatus newStatus) noexcept { status = newStatus; }

void KnobViewLogic::cancelUpdateCheck() noexcept {
    if (pollTimerRunning) {
        pollTimerRunning = false;
        host.stopTimer(TimerId::updatePoll);
    }
    if (updateCheck != nullptr) updateCheck->cancel();
    setStatus(UpdateStatus::idle);
}

void KnobViewLogic::requestUpdateCheck() noexcept {
    if (status == UpdateStatus::checking) return;
    if (updateCheck != nullptr && updateCheck->start()) {
        setStatus(UpdateStatus::checking);
        if (host.startTimer(TimerId::updatePoll, updatePollTimerMs)) {
            pollTimerRunning = true;
        } else {
            updateCheck->cancel();
            setStatus(UpdateStatus::failed);
        }
    } else {
        setStatus(UpdateStatus::failed);
    }
    repaint();
    raise(AccessibleEventKind::reorder, accessible::self);
}

void KnobViewLogic::updateTimerTick() noexcept {
    if (status != UpdateStatus::checking || updateCheck == nullptr) {
        pollTimerRunning = false;
        host.stopTimer(TimerId::updatePoll);
        return;
    }
    const UpdateStatus answer = updateCheck->poll();
    if (answer == UpdateStatus::checking) return;
    pollTimerRunning = false;
    host.stopTimer(TimerId::updatePoll);
    setStatus(answer == UpdateStatus::idle ? UpdateStatus::failed : answer);
    repaint();
    raise(AccessibleEventKind::reorder, accessible::self);
}

bool KnobViewLogic::escapeMenu() noexcept {
    closeMenu();
    cancelUpdateCheck();
    repaint();
    raise(AccessibleEventKind::reorder, accessible::self);
    return true;
}

void KnobViewLogic::pressF1() noexcept {
    closeMenu();
    cancelUpdateCheck();
    runAction(Action::reportIssue);
}

void KnobViewLogic::moveMenuRow(int step) noexcept {
    int rows[4] = {menuRowUserGuide, menuRowReport, menuRowCheck, menuRowDownload};
    const int count = status == UpdateStatus::available ? 4 : 3;
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (rows[i] == menuRow) index = i;
    if (index < 0)
        index = step > 0 ? 0 : count - 1;
    else
        index = (index + step + count) % count;
    menuRow = rows[index];
    switch (menuRow) {
    case menuRowUserGuide: hover = HitCode::userGuide; break;
    case menuRowReport: hover = HitCode::reportIssue; break;
    case menuRowCheck: hover = HitCode::checkUpdates; break;
    default: hover = HitCode::download; break;
    }
    focusFlag = true;
    raise(AccessibleEventKind::focus, menuRow);
    repaint();
}

bool KnobViewLogic::menuKey(const KeyEvent& event) noexcept {
    switch (event.key) {
    case VirtualKey::tab:
    case VirtualKey::down: moveMenuRow(1); break;
    case VirtualKey::up: moveMenuRow(-1); break;
    case VirtualKey::enter:
    case VirtualKey::space:
        if (menuRow == menuRowUserGuide) {
            closeMenu();
            runAction(Action::userGuide);
        } else if (menuRow == menuRowReport) {
            closeMenu();
            runAction(Action::reportIssue);
        } else if (menuRow == menuRowDownload) {
            runAction(Action::download);
        } else {
            runAction(Action::checkUpdates);
        }
        break;
    case VirtualKey::escape: escapeMenu(); break;
    default: break;
    }
    return true; // an open menu takes every key
}

// --- Keyboard ---

void KnobViewLogic::tabFocus(bool backward) noexcept {
    endButtonPress();
    if (powerKey != 0) cancelPowerPress();
    if (target == FocusTarget::none)
        target = backward ? FocusTarget::redo : FocusTarget::knob;
    else
        target = static_cast<FocusTarget>((static_cast<int>(target) + (backward ? 3 : 1)) % 4);
    focusFlag = true;
    const std::uint64_t gen = generationCount;
    host.takeFocus();
    if (!unchanged(gen)) return;
    raise(AccessibleEventKind::focus, static_cast<int>(target) + 1);
    repaint();
}

bool KnobViewLogic::keyDown(const KeyEvent& event) noexcept {
    if (!live()) return false;
    if (event.key == VirtualKey::f1) {
        pressF1();
        return true;
    }
    if (entryOpen) return false;
    if (menuIsOpen) return menuKey(event);
    return viewKeyDown(event);
}

bool KnobViewLogic::viewKeyDown(const KeyEvent& event) noexcept {
    if (event.key == VirtualKey::tab) {
        tabFocus(event.shift());
        return true;
    }
    switch (target) {
    case FocusTarget::power:
        if (const int code = pressKeyCode(event.key); code != 0) {
            if (powerKey == 0 && !powerPressedByMouse) {
                powerKey = code;
                repaint();
                raise(AccessibleEventKind::stateChange, accessible::power);
            }
            return true;
        }
        if (event.key == VirtualKey::escape) {
            cancelPowerPress();
            return true;
        }
        return false;
    case FocusTarget::undo:
    case FocusTarget::redo: {
        const bool undoing = target == FocusTarget::undo;
        if (const int code = pressKeyCode(event.key); code != 0) {
            if (undoing ? !editHistory.undoAvailable() : !editHistory.redoAvailable()) return true;
            pressedButton = undoing ? HitCode::undo : HitCode::redo;
            pressedLook = pressedButton;
            buttonPointerInside = true;
            buttonKey = code;
            repaint();
            return true;
        }
        if (event.key == VirtualKey::escape) {
            endButtonPress();
            return true;
        }
        return false;
    }
    case FocusTarget::knob:
    case FocusTarget::none: break;
    }
    if (event.key == VirtualKey::escape) {
        if (dragState != 0 && !amountGestureOpen) return false;
        cancelDrag();
        return true;
    }
    if (target != FocusTarget::knob || !focusFlag) return false;
    const double step = event.shift() ? fineKeyStep : keyStep;
    switch (event.key) {
    case VirtualKey::enter: openValueEntry(); return true;
    case VirtualKey::home: changeAmountOnce(0.0); return true;
    case VirtualKey::end: changeAmountOnce(1.0); return true;
    case VirtualKey::up:
    case VirtualKey::right: changeAmountOnce(clampedAmount() + step); return true;
    case VirtualKey::down:
    case VirtualKey::left: changeAmountOnce(clampedAmount() - step); return true;
    default: return false;
    }
}

bool KnobViewLogic::releasePowerKey(const KeyEvent& event) noexcept {
    if (powerKey == 0 || !releasesKey(event, powerKey)) return false;
    powerKey = 0;
    repaint();
    raise(AccessibleEventKind::stateChange, accessible::power);
    togglePower();
    return true;
}

bool KnobViewLogic::keyUp(const KeyEvent& event) noexcept {
    if (!windowExists) return false;
    if (releasePowerKey(event)) return true;
    if (buttonKey != 0 && releasesKey(event, buttonKey)) {
        const HitCode pressed = pressedButton;
        endButtonPress();
        runHistory(pressed == HitCode::undo);
        return true;
    }
    return false;
}

KeyResult KnobViewLogic::hostKeyDown(const KeyEvent& event) noexcept {
    recordedCtrl = event.control();
    if (!live()) return KeyResult::notHandled;
    if (entryOpen) return valueEntryHostKey(event);
    const bool handled = menuIsOpen ? menuKey(event) : viewKeyDown(event);
    return handled ? KeyResult::handled : KeyResult::notHandled;
}

KeyResult KnobViewLogic::hostKeyUp(const KeyEvent& event) noexcept {
    if (event.key != VirtualKey::control) recordedCtrl = false;
    if (!windowExists) return KeyResult::notHandled;
    if (releasePowerKey(event)) return KeyResult::handled;
    // A host that sends its keys only through the view completes an Undo or Redo key press here,
    // or the button would stay drawn pressed.
    if (buttonKey != 0 && releasesKey(event, buttonKey)) {
        const HitCode pressed = pressedButton;
        endButtonPress();
        runHistory(pressed == HitCode::undo);
        return KeyResult::handled;
    }
    return KeyResult::notHandled;
}

// --- History ---

void KnobViewLogic::recordEdit(ValueKind kind, double before, double after, std::uint64_t revisionAtBegin) noexcept {
    if (before == after || historyRunning) return;
    // The host changed the value meanwhile: this change cannot be undone safely.
    if (client.revision(static_cast<std::uint8_t>(kind)) != revisionAtBegin) return;
    editHistory.record({kind, before, after, revisionAtBegin});
    repaint();
}

void KnobViewLogic::runHistory(bool undoing) noexcept {
    if (historyRunning || valueChangeRunning || !live()) return;
    historyRunning = true;
    const std::uint64_t gen = generationCount;
    closeValueEntry(false, false, false);
    cancelPowerPress();
    cancelDrag();
    EditStack& from = undoing ? editHistory.undo : editHistory.redo;
    EditStack& to = undoing ? editHistory.redo : editHistory.undo;
    if (!unchanged(gen) || from.empty()) {
        historyRunning = false;
        return;
    }
    const EditRecord record = from.pop();
    const auto kind = static_cast<std::uint8_t>(record.kind);
    const double expected = undoing ? record.after : record.before;
    const double apply = undoing ? record.before : record.after;
    const auto currentValue = [&]() noexcept {
        if (record.kind == ValueKind::amount) return client.amount();
        return client.bypassed() ? 1.0 : 0.0;
    };
    if (client.revision(kind) != record.revision || currentValue() != expected) {
        editHistory.prune(record.kind, client.revision(kind));
    } else {
        if (record.kind == ValueKind::amount)
            client.beginAmountEdit();
        else
            client.beginBypassEdit();
        bool restored = false;
        if (unchanged(gen)) {
            valueChangeRunning = true;
            restored = client.restore(kind, expected, record.revision, apply);
            valueChangeRunning = false;
        }
        if (record.kind == ValueKind::amount)
            client.endAmountEdit();
        else
            client.endBypassEdit();
        const std::uint64_t revisionNow = client.revision(kind);
        if (!restored || !unchanged(gen) || destroying || insideRemoved || revisionNow != record.revision ||
            currentValue() != apply)
            editHistory.prune(record.kind, revisionNow);
        else
            to.push(record);
        if (restored && record.kind == ValueKind::amount && windowExists) animate();
    }
    if (windowExists) refreshPowerState();
    historyRunning = false;
}

// --- Timers ---

void KnobViewLogic::timer(TimerId id) noexcept {
    if (!windowExists) return;
    if (id == TimerId::updatePoll) {
        updateTimerTick();
        repaint();
        return;
    }
    frameTick();
}

void KnobViewLogic::frameTick() noexcept {
    if (entryOpen) syncValueEntry();
    const bool bypass = client.bypassed();
    if (bypass != cachedBypass) {
        cachedBypass = bypass;
        repaint();
        raise(AccessibleEventKind::stateChange, accessible::power);
    }
    if (monitor.poll(client, host.nowSeconds())) repaint();
    const double value = clampedAmount();
    if (value != lastAmountDrawn || dragState == 0 || animateUntilTime != 0.0) repaint();
    lastAmountDrawn = value;
    if (dragState != 0 && animateUntilTime != 0.0 && host.nowSeconds() >= animateUntilTime) animateUntilTime = 0.0;
}

// --- Painting ---

ViewPaintState KnobViewLogic::paintState() const noexcept {
    ViewPaintState state;
    state.widthPx = viewSize.width;
    state.heightPx = viewSize.height;
    state.contentScale = scale;
    const double value = client.amount();
    state.amount = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    state.lampOn = !client.bypassed();
    state.lampPressed = lampPressed();
    state.showValueText = !entryOpen;
    state.automaticAmount = monitor.automaticAmount();
    state.processingWarning = monitor.warning();
    if (focusFlag && !entryOpen) {
        if (target == FocusTarget::knob) state.panelFocusRing = ViewPaintState::PanelFocusRing::knob;
        if (target == FocusTarget::power) state.panelFocusRing = ViewPaintState::PanelFocusRing::power;
    }
    state.hoverCode = static_cast<std::int32_t>(hover);
    state.pressedLookCode = static_cast<std::int32_t>(pressedLook);
    if (focusFlag && target == FocusTarget::undo) state.focusRingCode = static_cast<std::int32_t>(HitCode::undo);
    if (focusFlag && target == FocusTarget::redo) state.focusRingCode = static_cast<std::int32_t>(HitCode::redo);
    state.undoAvailable = editHistory.undoAvailable();
    state.redoAvailable = editHistory.redoAvailable();
    state.menuOpen = menuIsOpen;
    state.updateStatus = status;
    return state;
}

} // namespace tovin
