// The camera's formats in the viewer's lists, and requests matched to capabilities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats.h"
#include "pixel_kinds.h"

namespace {

using iidc::StreamCapability;
using tarvik::FourCC;

// Builds one table of ten capabilities and checks the viewer's selection logic against it: the
// lists shown for a choice, the lookup of a request, the refusal texts, the nearest substitute and
// the step from a list entry to a new choice. A choice pairs a capability's index in that table
// with a frame interval in 100 ns units, 0 where no rate is settled. The expected indices are
// positions in the list inside Camera(), so inserting or reordering entries there shifts the
// expectations of the tests.
constexpr uint32_t kRgb24 = 0;  // BI_RGB

// A capability with a single size: smallest cropping, largest cropping and output are all w by h.
// Intervals are the inverse of rates, so the longest interval is the slowest rate: 10000000 /
// 5333333 is 1.875 frames per second.
StreamCapability Fixed(uint32_t code, int32_t w, int32_t h) {
  StreamCapability cap;
  cap.biCompression = code;
  cap.biWidth = w;
  cap.MinCroppingSize = cap.MaxCroppingSize = cap.MaxOutputSize = {w, h};
  cap.MaxFrameInterval = 5333333;  // 1.875 frames per second
  cap.MinFrameInterval = 333333;   // 30
  return cap;
}

// A Format_7 capability starts as a fixed one, then has its cropping sizes replaced.
// MinCroppingSize holds no size here but two codes, so it differs from MaxCroppingSize. Equal
// shortest and longest intervals leave 15 frames per second as the only rate.
StreamCapability Scalable(uint32_t code, int32_t w, int32_t h, int32_t mode) {
  StreamCapability cap = Fixed(code, w, h);
  cap.MinCroppingSize = {0, mode};  // colour coding, mode
  cap.MaxCroppingSize = {w, h};
  cap.MinFrameInterval = cap.MaxFrameInterval = 666666;  // 15
  return cap;
}

// The simulated camera's "1.31" profile, in its order.
viewer::CapabilityTable Camera() {
  // Positions the tests rely on: 5 is Y800 at 640x480, 7 is the fixed Y800 at 1600x1200, 8 the
  // Format_7 entry of the same size, and 9 is Y422 at 800x600, in Format_7 alone.
  viewer::CapabilityTable table;
  for (StreamCapability cap :
       {Fixed(FourCC("Y444"), 160, 120), Fixed(FourCC("Y422"), 320, 240),
        Fixed(FourCC("Y411"), 640, 480), Fixed(FourCC("Y422"), 640, 480), Fixed(kRgb24, 640, 480),
        Fixed(FourCC("Y800"), 640, 480), Fixed(FourCC("Y160"), 640, 480),
        Fixed(FourCC("Y800"), 1600, 1200), Scalable(FourCC("Y800"), 1600, 1200, 0),
        Scalable(FourCC("Y422"), 800, 600, 1)}) {
    // The count before adding is the position the entry is about to take, so index and position
    // agree.
    cap.index = int(table.Entries().size());
    EXPECT_TRUE(table.Add(cap));
  }
  return table;
}

TEST(ViewerFormats, ListsAreTheStreamPagesLabels) {
  const viewer::CapabilityTable table = Camera();
  // The choice {5, 0} names no rate, so the interval being streamed, the last argument, decides
  // which rate is marked.
  viewer::FormatLists lists = viewer::ListsFor(table, {5, 0}, 666666);
  std::vector<std::string> formats;
  for (const auto& f : lists.formats) formats.push_back(f.label);
  // Ten capabilities collapse to six formats, each listed where it first appears.
  EXPECT_EQ(formats, (std::vector<std::string>{"Y444", "Y422", "Y411", "RGB24", "Y800", "Y160"}));
  EXPECT_EQ(lists.formats[4].format, FourCC("Y800"));
  EXPECT_EQ(lists.format, 4);
  // Only the chosen format's sizes are listed: Y800 has capabilities 5, 7 and 8.
  ASSERT_EQ(lists.sizes.size(), 3u);
  EXPECT_EQ(lists.sizes[0].label, "640X480");
  EXPECT_EQ(lists.sizes[1].label, "1600X1200");
  EXPECT_EQ(lists.sizes[2].label, "format7(1600X1200)");
  EXPECT_EQ(lists.size, 0);
  std::vector<std::string> rates;
  for (const auto& r : lists.rates) rates.push_back(r.label);
  EXPECT_EQ(rates, (std::vector<std::string>{"1.875", "3.750", "7.500", "15.000", "30.000"}));
  // 10000000 / 666666 is about 15, the fourth label counting from the slowest.
  EXPECT_EQ(lists.rate, 3);  // 15 frames per second streamed

  lists = viewer::ListsFor(table, {8, 0}, 666666);
  EXPECT_EQ(lists.size, 2);
  ASSERT_EQ(lists.rates.size(), 1u);
  EXPECT_EQ(lists.rates[0].label, "15.000");

  // With no capability chosen (-1) the formats are still offered, but there is no format whose
  // sizes could be listed.
  lists = viewer::ListsFor(table, {-1, 0}, 0);
  EXPECT_EQ(lists.formats.size(), 6u);
  EXPECT_TRUE(lists.sizes.empty());
}

TEST(ViewerFormats, RequestsFindTheirCapabilityAndInterval) {
  const viewer::CapabilityTable table = Camera();
  // A request is format, width, height, rate and whether Format_7 is wanted; an empty format, a
  // zero or {} leaves that part open. The interval is 10000000 divided by the rate, so 7.5 gives
  // 1333333, and a request without a rate gives 0.
  const struct {
    viewer::FormatRequest request;
    int capability;
    int64_t interval;
  } cases[] = {
      {{"Y800", 640, 480, 30, {}}, 5, 333333},
      {{"Y800", 640, 480, 7.5, {}}, 5, 1333333},
      {{"Y800", 640, 480, 0, {}}, 5, 0},
      {{"Y800", 1600, 1200, 0, {}}, 7, 0},  // the fixed mode before Format_7
      {{"Y800", 1600, 1200, 15, true}, 8, 666666},
      {{"Y422", 800, 600, 0, {}}, 9, 0},  // only as Format_7
      {{"Y422", 0, 0, 0, {}}, 1, 0},      // the format's first size
      {{"RGB24", 640, 480, 1.875, false}, 4, 5333333},
      {{"", 160, 120, 0, {}}, 0, 0},
  };
  for (const auto& c : cases) {
    viewer::FormatChoice choice;
    std::string error;
    ASSERT_TRUE(viewer::FindChoice(table, c.request, &choice, &error))
        << c.request.format << " " << c.request.width << ": " << error;
    EXPECT_EQ(choice.capability, c.capability) << c.request.format << " " << c.request.width;
    EXPECT_EQ(choice.interval, c.interval) << c.request.format << " " << c.request.rate;
    // The request of a choice finds the choice again.
    const viewer::FormatRequest back = viewer::RequestOf(table, choice);
    // The way back has to carry the Format_7 wish too: capabilities 7 and 8 share format and size,
    // and without it the request made from 8 would find 7.
    viewer::FormatChoice again;
    ASSERT_TRUE(viewer::FindChoice(table, back, &again, &error)) << error;
    EXPECT_EQ(again.capability, choice.capability);
    EXPECT_EQ(again.interval, choice.interval);
  }
}

TEST(ViewerFormats, RefusalsSayWhatTheCameraOffers) {
  const viewer::CapabilityTable table = Camera();
  const struct {
    viewer::FormatRequest request;
    const char* message;
  } cases[] = {
      {{"Y999", 640, 480, 0, {}},
       "the camera offers no Y999 format (it offers Y444, Y422, Y411, RGB24, Y800, Y160)"},
      {{"Y800", 800, 600, 0, {}},
       "the camera offers Y800 in 640x480, 1600x1200, 1600x1200 (Format_7), not 800x600"},
      {{"Y800", 640, 480, 17, {}},
       "the camera offers Y800 640x480 at 1.875, 3.750, 7.500, 15.000, 30.000 frames per "
       "second, not 17.000"},
      {{"Y411", 640, 480, 0, true}, "the camera offers Y411 in 640x480, not 640x480"},
  };
  for (const auto& c : cases) {
    // The table has no capability 99, so finding 99 afterwards shows that a refusal leaves the
    // caller's choice alone.
    viewer::FormatChoice choice{99, 99};
    std::string error;
    EXPECT_FALSE(viewer::FindChoice(table, c.request, &choice, &error)) << c.message;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(choice.capability, 99) << "changed on a refusal";
  }
  viewer::FormatChoice choice;
  std::string error;
  EXPECT_FALSE(viewer::FindChoice(viewer::CapabilityTable(), {}, &choice, &error));
  EXPECT_EQ(error, "the camera lists no formats");
}

TEST(ViewerFormats, ClosestChoiceDropsRateThenSizeThenFormat) {
  const viewer::CapabilityTable table = Camera();
  // Rate 17 is not offered, so only the rate is dropped: capability 5, interval 0. Y800 has no
  // 800x600, so the size goes as well and its first size, again 5, is taken. Y999 drops everything
  // and gives capability 0, even though other formats do have 640x480.
  const struct {
    viewer::FormatRequest request;
    int capability;
    int64_t interval;
  } cases[] = {
      {{"Y800", 640, 480, 7.5, {}}, 5, 1333333},
      {{"Y800", 640, 480, 17, {}}, 5, 0},
      {{"Y800", 800, 600, 15, {}}, 5, 0},
      {{"Y999", 640, 480, 15, {}}, 0, 0},
      {{}, 0, 0},
  };
  for (const auto& c : cases) {
    const viewer::FormatChoice choice = viewer::ClosestChoice(table, c.request);
    EXPECT_EQ(choice.capability, c.capability) << c.request.format << " " << c.request.width;
    EXPECT_EQ(choice.interval, c.interval) << c.request.format << " " << c.request.rate;
  }
  // An empty table has nothing to fall back on, and -1 says so.
  EXPECT_EQ(viewer::ClosestChoice(viewer::CapabilityTable(), {}).capability, -1);
}

// What a list entry chosen by the user asks for: values, not labels.
TEST(ViewerFormats, ListEntriesLeadToTheirChoice) {
  const viewer::CapabilityTable table = Camera();
  const viewer::FormatChoice y800at15{5, 666666};
  const viewer::FormatLists lists = viewer::ListsFor(table, y800at15, 666666);
  // Another format: the same size (and rate) where it has it, else its first size.
  viewer::FormatChoice c = viewer::ChooseFormat(table, y800at15, lists.formats[1]);  // Y422
  // Y422 first appears at index 1 with 320x240; getting 3 shows that 640x480 was kept.
  EXPECT_EQ(c.capability, 3);
  EXPECT_EQ(c.interval, 666666);
  c = viewer::ChooseFormat(table, y800at15, lists.formats[0]);  // Y444: 160x120 only
  EXPECT_EQ(c.capability, 0);
  // Another size of the format: the Format_7 entry of Y800, whose rate is 15 alone.
  c = viewer::ChooseSize(table, y800at15, lists.sizes[2]);
  EXPECT_EQ(c.capability, 8);
  EXPECT_EQ(c.interval, 666666);
  c = viewer::ChooseSize(table, {5, 333333}, lists.sizes[2]);
  EXPECT_EQ(c.capability, 8);
  EXPECT_EQ(c.interval, 0) << "30 frames per second is not Format_7's: its own rate";
  // A rate: its interval.
  c = viewer::ChooseRate(y800at15, lists.rates[0]);  // 1.875
  // ChooseRate is given no table, only the current choice and the entry, so the capability stays
  // and the interval changes.
  EXPECT_EQ(c.capability, 5);
  EXPECT_EQ(c.interval, 5333333);
}

}  // namespace
