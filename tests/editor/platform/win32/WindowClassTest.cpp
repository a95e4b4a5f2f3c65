// The shared window class: registered while any holder exists, whatever order they let go in.

#include "editor/platform/win32/WindowClass.h"

#include <gtest/gtest.h>

#include <array>
#include <cwchar>

namespace {

using tovin::win32::WindowClass;

// Registering a class needs a window procedure. These tests create no windows, so it never has
// messages to handle.
LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

bool classExists(HINSTANCE module, const wchar_t* name) {
    // Asks Windows itself, so the tests compare the real registration with the holder count
    // instead of trusting the count alone.
    WNDCLASSW found{};
    return GetClassInfoW(module, name, &found) != 0;
}

TEST(WindowClassTest, NameIsTheProductsBroadcastClass) {
    wchar_t name[WindowClass::nameCapacity];
    WindowClass::formatName(name);
    EXPECT_STREQ(name, L"TovinVarnelBroadcast040");
}

TEST(WindowClassTest, ModuleIsTheOneHoldingThisCode) {
    // The code under test is linked into the test executable, so its module is the one a null name
    // gives.
    EXPECT_EQ(tovin::win32::moduleOfThisCode(), GetModuleHandleW(nullptr));
}

TEST(WindowClassTest, StaysRegisteredUntilTheLastHolderLetsGoInEitherOrder) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    wchar_t name[WindowClass::nameCapacity];
    WindowClass::formatName(name);
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first released first" : "second released first");
        // Each holder has its own flag, which acquire sets and release clears. The flag is what
        // lets a repeated release leave the other holder's share alone.
        std::array<bool, 2> held{false, false};
        ASSERT_TRUE(WindowClass::acquire(module, name, plainProcedure, held[0]));
        ASSERT_TRUE(WindowClass::acquire(module, name, plainProcedure, held[1]));
        EXPECT_EQ(WindowClass::count(), 2u);
        EXPECT_TRUE(classExists(module, name));

        // The first pass releases holder 0 and then 1, the second pass the other way round.
        WindowClass::release(module, name, held[firstGoesFirst ? 0 : 1]);
        EXPECT_EQ(WindowClass::count(), 1u);
        EXPECT_TRUE(classExists(module, name));
        // A second release by the same holder gives nothing back.
        WindowClass::release(module, name, held[firstGoesFirst ? 0 : 1]);
        EXPECT_EQ(WindowClass::count(), 1u);

        WindowClass::release(module, name, held[firstGoesFirst ? 1 : 0]);
        // The count must be back at zero here, since the next pass expects exactly two after
        // acquiring again.
        EXPECT_EQ(WindowClass::count(), 0u);
        EXPECT_FALSE(classExists(module, name));
        EXPECT_FALSE(held[0] || held[1]);
    }
}

} // namespace
