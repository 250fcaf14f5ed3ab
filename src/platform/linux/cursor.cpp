#include <array>

#include "platform/native_host.h"

namespace {

// The system cursors LoadCursorA knows by number; each one's handle is the address of its entry.
constexpr std::array<WORD, 16> kSystemCursors = {
    32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
    32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651,
};

thread_local HCURSOR tCurrent = nullptr;

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    const auto id = reinterpret_cast<uintptr_t>(name);
    // Only the system's own cursors exist here: no module carries cursor resources.
    if (instance != nullptr || id > 0xFFFF) return nullptr;
    for (const WORD& c : kSystemCursors) {
        if (c == id) return const_cast<WORD*>(&c);
    }
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = tCurrent;
    tCurrent = cursor;
    return previous;
}

namespace cssfilter::platform {

HCURSOR currentCursor() { return tCurrent; }

}  // namespace cssfilter::platform
