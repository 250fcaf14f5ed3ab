#pragma once
// What the import's calls on its output block show: the block is allocated at the size the
// import plans from the names, its records are written into it under one lock (and the header
// under one more), and it is cut to the list at the end.
#include <gtest/gtest.h>

#include <cstddef>

namespace cssfilter::test {

// `locks` and `resizes` count GlobalLock and GlobalAlloc + GlobalReAlloc during the import.
// The plan leaves room for 64 bytes of items a record: records with fewer stay inside it.
inline void expectRecordsWrittenIntoThePlannedBlock(int locks, int resizes) {
    // No lock for a search of earlier names, none for a move: one for the records, one for the header.
    EXPECT_EQ(locks, 2);
    // The planned block and its cut to the list: never grown, never copied.
    EXPECT_EQ(resizes, 2);
}

}  // namespace cssfilter::test
