/*
 * Carries out the help menu's actions and keeps the state they share: the open flag, the hovered
 * and keyboard rows, and the shown update status. Clicks and chosen rows go through run(), which
 * first ends other input in progress, then acts, repaints and raises an accessibility event. An
 * update check starts in requestUpdateCheck() and is asked for its answer by pollTick() on each
 * timer tick until it has one. Closing through close() cancels the check and puts the status back
 * to idle, so an available download is forgotten too.
 */
#include "editor/HelpMenu.h"

#include "editor/Accessibility.h"
#include "editor/AmountGesture.h"
#include "editor/PowerSwitch.h"
#include "editor/UpdateCheck.h"
#include "editor/ValueEntry.h"
#include "editor/ViewContext.h"

namespace tovin {

namespace {

using updates::UpdateStatus;

// Accessible child numbers, as moveRow() passes them to raise(). The keyboard goes from 8 straight
// to 10, and reaches 10 only while a download is available.
constexpr int menuRowUserGuide = 6;
constexpr int menuRowReport = 7;
constexpr int menuRowCheck = 8;
constexpr int menuRowDownload = 10;

} // namespace

void HelpMenu::run(Action action) noexcept {
    if (!view.live()) return;
    const std::uint64_t gen = view.generation;
    entry.close(false, false, false);
    power.cancelPress();
    gesture.endDrag();
    // Ending the entry, press or drag can reach code that changes the view; once the generation
    // has moved on, the action is dropped.
    if (!view.unchanged(gen)) return;
    switch (action) {
    case Action::help:
        if (!menuIsOpen) cancelUpdateCheck();
        break;
    case Action::userGuide:
        if (!productPageAddress.empty()) view.host.openWebAddress(productPageAddress);
        break;
    case Action::reportIssue: view.host.openReportDialog(); break;
    case Action::checkUpdates:
        // A new check replaces the available status, which takes Download out of moveRow()'s list,
        // so the keyboard row moves to one that stays.
        if (menuRow == menuRowDownload) menuRow = menuRowCheck;
        requestUpdateCheck();
        break;
    case Action::download:
        // A refused address or a status other than available opens nothing, but the menu still
        // closes.
        if (shownStatus == UpdateStatus::available && updateCheck != nullptr &&
            updateCheck->acceptsDownloadAddress(productPageAddress))
            view.host.openWebAddress(productPageAddress);
        if (!view.unchanged(gen)) return;
        close();
        cancelUpdateCheck();
        break;
    case Action::status: break;
    }
    if (!view.unchanged(gen)) return;
    view.repaint();
    view.raise(AccessibleEventKind::reorder, accessible::self);
}

void HelpMenu::pressHelp() noexcept {
    // Flipped before run(), whose help case reads the flag: opening leaves a check alone, closing
    // cancels it.
    menuIsOpen = !menuIsOpen;
    hovered = HitCode::unset;
    if (menuIsOpen) menuRow = menuRowUserGuide;
    run(Action::help);
}

void HelpMenu::toggle() noexcept {
    menuIsOpen = !menuIsOpen;
    menuRow = menuRowUserGuide;
    run(Action::help);
}

void HelpMenu::pressInside(HitCode code) noexcept {
    switch (code) {
    case HitCode::checkUpdates: run(Action::checkUpdates); return;
    case HitCode::download: run(Action::download); return;
    case HitCode::statusRow: run(Action::status); return;
    default: break;
    }
    // The remaining codes close the menu before their action runs. A click on no row ends in the
    // help action, which finds the flag cleared and cancels the check.
    menuIsOpen = false;
    hovered = HitCode::unset;
    if (code == HitCode::userGuide)
        run(Action::userGuide);
    else if (code == HitCode::reportIssue)
        run(Action::reportIssue);
    else
        run(Action::help);
}

bool HelpMenu::setHover(HitCode code) noexcept {
    if (code == hovered) return false;
    hovered = code;
    return true;
}

void HelpMenu::close() noexcept {
    if (!menuIsOpen) return;
    menuIsOpen = false;
    hovered = HitCode::unset;
    cancelUpdateCheck();
}

void HelpMenu::cancelUpdateCheck() noexcept {
    if (pollTimerRunning) {
        pollTimerRunning = false;
        view.host.stopTimer(TimerId::updatePoll);
    }
    if (updateCheck != nullptr) updateCheck->cancel();
    shownStatus = UpdateStatus::idle;
}

void HelpMenu::requestUpdateCheck() noexcept {
    if (shownStatus == UpdateStatus::checking) return;
    if (updateCheck != nullptr && updateCheck->start()) {
        shownStatus = UpdateStatus::checking;
        if (view.host.startTimer(TimerId::updatePoll, updatePollTimerMs)) {
            pollTimerRunning = true;
        } else {
            // With no timer pollTick() would not run and the status would stay at checking, so the
            // check just started is cancelled and shown as failed.
            updateCheck->cancel();
            shownStatus = UpdateStatus::failed;
        }
    } else {
        shownStatus = UpdateStatus::failed;
    }
    view.repaint();
    view.raise(AccessibleEventKind::reorder, accessible::self);
}

void HelpMenu::pollTick() noexcept {
    // A tick that arrives with no check running only stops the timer.
    if (shownStatus != UpdateStatus::checking || updateCheck == nullptr) {
        pollTimerRunning = false;
        view.host.stopTimer(TimerId::updatePoll);
        return;
    }
    const UpdateStatus answer = updateCheck->poll();
    if (answer == UpdateStatus::checking) return;
    pollTimerRunning = false;
    view.host.stopTimer(TimerId::updatePoll);
    // Idle in answer to a running check is no result, so it is shown as failed.
    shownStatus = answer == UpdateStatus::idle ? UpdateStatus::failed : answer;
    view.repaint();
    view.raise(AccessibleEventKind::reorder, accessible::self);
}

void HelpMenu::escape() noexcept {
    close();
    // close() returns early when the menu is already closed; this call resets the check and status
    // in that case too.
    cancelUpdateCheck();
    view.repaint();
    view.raise(AccessibleEventKind::reorder, accessible::self);
}

void HelpMenu::pressF1() noexcept {
    close();
    cancelUpdateCheck();
    run(Action::reportIssue);
}

void HelpMenu::moveRow(int step) noexcept {
    int rows[4] = {menuRowUserGuide, menuRowReport, menuRowCheck, menuRowDownload};
    const int count = shownStatus == UpdateStatus::available ? 4 : 3;
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (rows[i] == menuRow) index = i;
    if (index < 0)
        index = step > 0 ? 0 : count - 1;
    else
        index = (index + step + count) % count;
    menuRow = rows[index];
    switch (menuRow) {
    case menuRowUserGuide: hovered = HitCode::userGuide; break;
    case menuRowReport: hovered = HitCode::reportIssue; break;
    case menuRowCheck: hovered = HitCode::checkUpdates; break;
    default: hovered = HitCode::download; break;
    }
    view.focusFlag = true;
    view.raise(AccessibleEventKind::focus, menuRow);
    view.repaint();
}

bool HelpMenu::key(const KeyEvent& event) noexcept {
    switch (event.key) {
    case VirtualKey::tab:
    case VirtualKey::down: moveRow(1); break;
    case VirtualKey::up: moveRow(-1); break;
    case VirtualKey::enter:
    case VirtualKey::space:
        if (menuRow == menuRowUserGuide) {
            close();
            run(Action::userGuide);
        } else if (menuRow == menuRowReport) {
            close();
            run(Action::reportIssue);
        } else if (menuRow == menuRowDownload) {
            // Not closed first, unlike the two rows above: close() would reset the status to idle,
            // and run() opens the page only while it is available.
            run(Action::download);
        } else {
            run(Action::checkUpdates);
        }
        break;
    case VirtualKey::escape: escape(); break;
    default: break;
    }
    return true; // an open menu takes every key
}

} // namespace tovin
