#pragma once
// libFuzzer's own mutation, for the tests of the structure-aware mutators outside libFuzzer:
// it leaves the input as it is, so that what changes is the mutator's own doing.
#include <cstddef>
#include <cstdint>

// Included by one file of each test program, which so defines it.
extern "C" size_t LLVMFuzzerMutate(uint8_t*, size_t size, size_t) { return size; }
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
