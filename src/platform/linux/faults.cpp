/*
 * Counts the calls made at each fault point and tells a call whether to fail or write short.
 * failNthCall arms a fault, countCall advances the counter and uses up what is due, and
 * resetFaults clears both. A fault has to be armed on the thread that will make the call.
 */
#include <array>
#include <vector>

#include "faults_internal.h"

namespace cssfilter::platform {
namespace {

struct Armed {
    int atCall;
    bool shortWrite;
};

struct PointState {
    int calls = 0;
    std::vector<Armed> armed;
};

constexpr size_t kPointCount = 4;

// Per thread, so that tests running side by side never trip each other's faults.
std::array<PointState, kPointCount>& states() {
    thread_local std::array<PointState, kPointCount> perThread;
    return perThread;
}

PointState& stateOf(FaultPoint point) { return states()[static_cast<size_t>(point)]; }

}  // namespace

void failNthCall(FaultPoint point, int n, bool shortWrite) {
    if (n < 1) return;
    PointState& s = stateOf(point);
    // Counted from now: after 3 calls, n = 2 arms call 5.
    s.armed.push_back({s.calls + n, shortWrite});
}

int callCount(FaultPoint point) { return stateOf(point).calls; }

void resetFaults() {
    for (PointState& s : states()) {
        s.calls = 0;
        s.armed.clear();
    }
}

namespace detail {

FaultKind countCall(FaultPoint point) {
    PointState& s = stateOf(point);
    ++s.calls;
    FaultKind kind = FaultKind::None;
    for (auto it = s.armed.begin(); it != s.armed.end();) {
        if (it->atCall == s.calls) {
            // When several faults are due at one call, a full failure wins over a short write in
            // either order.
            if (kind != FaultKind::Fail) kind = it->shortWrite ? FaultKind::ShortWrite : FaultKind::Fail;
            it = s.armed.erase(it);
        } else {
            ++it;
        }
    }
    return kind;
}

}  // namespace detail
}  // namespace cssfilter::platform
