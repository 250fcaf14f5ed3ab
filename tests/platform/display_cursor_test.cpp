/*
 * Pins down what the platform layer reports for the display and how it keeps cursors. The colour
 * test compares a table of system colour indexes with fixed values, and the cursor tests check
 * that loaded handles stay the same and that the current cursor belongs to a thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/native_host.h"

namespace cssfilter::platform {
namespace {

TEST(Display, ScreenResolutionAndSystemColours) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);

    // Red sits in the lowest byte, so rgb(0, 128, 128) is 0x808000.
    auto rgb = [](DWORD r, DWORD g, DWORD b) { return r | (g << 8) | (b << 16); };
    struct Case { int index; DWORD color; };
    const Case cases[] = {
        {0, rgb(192, 192, 192)},  {1, rgb(0, 128, 128)},     {2, rgb(0, 0, 128)},       {3, rgb(128, 128, 128)},
        {5, rgb(255, 255, 255)},  {8, rgb(0, 0, 0)},         {9, rgb(255, 255, 255)},   {13, rgb(0, 0, 128)},
        {14, rgb(255, 255, 255)}, {15, rgb(192, 192, 192)},  {16, rgb(128, 128, 128)},  {17, rgb(128, 128, 128)},
        {20, rgb(255, 255, 255)}, {21, rgb(0, 0, 0)},        {22, rgb(192, 192, 192)},  {23, rgb(0, 0, 0)},
        {24, rgb(255, 255, 225)}, {27, rgb(16, 132, 208)},   {30, rgb(192, 192, 192)},
    };
    for (const auto& c : cases) EXPECT_EQ(GetSysColor(c.index), c.color) << c.index;
}

TEST(Cursor, SystemCursorsAreDistinctAndStable) {
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(wait, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(wait, arrow);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), wait);
}

TEST(Cursor, EachThreadHasItsOwnCurrentCursor) {
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR start = currentCursor();
    EXPECT_EQ(SetCursor(arrow), start);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(currentCursor(), wait);

    // Each variable starts with a value other than the one expected, so a thread that stored
    // nothing would fail the checks.
    HCURSOR seenFirst = wait, previousThere = wait, seenAfter = nullptr;
    std::thread other([&] {
        seenFirst = currentCursor();
        previousThere = SetCursor(arrow);
        seenAfter = currentCursor();
    });
    other.join();
    EXPECT_EQ(seenFirst, nullptr);
    EXPECT_EQ(previousThere, nullptr);
    EXPECT_EQ(seenAfter, arrow);
    EXPECT_EQ(currentCursor(), wait);
    // Puts back the cursor found at the start, so later tests on this thread are not affected.
    SetCursor(start);
}

}  // namespace
}  // namespace cssfilter::platform
