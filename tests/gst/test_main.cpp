// GoogleTest's main with GStreamer and the tarvik plugin registered in-process.
#include <gtest/gtest.h>

#include "gst_fixture.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tarvik_gst_test::InitGstreamer(&argc, &argv);
  return RUN_ALL_TESTS();
}
