// What a stress run must keep bounded: the process's handles and private bytes across many
// cycles, and each delivered sample to one frame.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include "test_sink.h"

namespace wt {

// The process's open handles and committed private bytes.
struct Usage {
  DWORD handles = 0;
  SIZE_T privateBytes = 0;
  static Usage Now();
};

// Whether the growth from before (taken once warmed up) to after stayed within bounds, over
// cycles in which graphsMade filter graphs were made and released; prints both readings.
testing::AssertionResult StayedBounded(const Usage& before, const Usage& after, const char* what,
                                       int cycles, int graphsMade);

// A delivered sample is exactly one RGB24 frame of w x h (rows padded to 4 bytes), within its
// buffer.
testing::AssertionResult OneFrame(const CapturedSample& s, long w, long h);

}  // namespace wt
