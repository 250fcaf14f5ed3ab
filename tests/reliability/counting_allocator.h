#pragma once
// The test program's global operator new and delete: while armed on a thread, they count the
// allocations the filter makes there and throw std::bad_alloc at a chosen one, and they keep
// track of the counted allocations not yet freed. Allocations made inside the host's own calls
// (global blocks, pointer checks) come from the host's heap and are neither counted nor failed,
// unless the arming says so.
#include <cstddef>

namespace cssfilter::reliability::heap {

struct Tally {
    long allocations = 0;  // counted while armed
    bool failed = false;   // the chosen allocation was reached and thrown
    long outstanding = 0;  // counted allocations still not freed
};

// Starts counting on this thread; `failAt` (from 1) is the allocation to throw at, 0 for none.
void arm(long failAt, bool alsoInHostCalls = false);
// Stops counting and tells what happened since arm.
Tally disarm();

}  // namespace cssfilter::reliability::heap
