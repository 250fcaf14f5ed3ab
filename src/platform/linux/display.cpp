#include <array>

#include "platform/platform.h"

namespace {

// The one screen there is; its device context is the address of this constant.
constexpr int kScreen = 0;
constexpr int kLogPixelsY = 90;

HDC screenDc() { return const_cast<int*>(&kScreen); }

constexpr COLORREF rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// The classic Windows standard colour scheme, by system colour index.
constexpr std::array<COLORREF, 31> kSystemColors = {
    rgb(192, 192, 192),  //  0 scroll bar
    rgb(0, 128, 128),    //  1 desktop
    rgb(0, 0, 128),      //  2 active caption
    rgb(128, 128, 128),  //  3 inactive caption
    rgb(192, 192, 192),  //  4 menu
    rgb(255, 255, 255),  //  5 window
    rgb(0, 0, 0),        //  6 window frame
    rgb(0, 0, 0),        //  7 menu text
    rgb(0, 0, 0),        //  8 window text
    rgb(255, 255, 255),  //  9 caption text
    rgb(192, 192, 192),  // 10 active border
    rgb(192, 192, 192),  // 11 inactive border
    rgb(128, 128, 128),  // 12 application workspace
    rgb(0, 0, 128),      // 13 highlight
    rgb(255, 255, 255),  // 14 highlight text
    rgb(192, 192, 192),  // 15 button face
    rgb(128, 128, 128),  // 16 button shadow
    rgb(128, 128, 128),  // 17 grey text
    rgb(0, 0, 0),        // 18 button text
    rgb(192, 192, 192),  // 19 inactive caption text
    rgb(255, 255, 255),  // 20 button highlight
    rgb(0, 0, 0),        // 21 3-D dark shadow
    rgb(192, 192, 192),  // 22 3-D light
    rgb(0, 0, 0),        // 23 tooltip text
    rgb(255, 255, 225),  // 24 tooltip background
    rgb(181, 181, 181),  // 25 alternate button face
    rgb(0, 0, 128),      // 26 hot-tracked item
    rgb(16, 132, 208),   // 27 active caption gradient
    rgb(181, 181, 181),  // 28 inactive caption gradient
    rgb(0, 0, 128),      // 29 menu highlight
    rgb(192, 192, 192),  // 30 menu bar
};

}  // namespace

HDC GetDC(HWND wnd) { return wnd == nullptr ? screenDc() : nullptr; }

int ReleaseDC(HWND wnd, HDC dc) { return (wnd == nullptr && dc == screenDc()) ? 1 : 0; }

int GetDeviceCaps(HDC dc, int index) {
    if (dc != screenDc()) return 0;
    return (index == LOGPIXELSX || index == kLogPixelsY) ? 96 : 0;
}

DWORD GetSysColor(int index) {
    if (index < 0 || static_cast<size_t>(index) >= kSystemColors.size()) return 0;
    return kSystemColors[static_cast<size_t>(index)];
}
