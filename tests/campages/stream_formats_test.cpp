// The stream page's lists, register words and the camera format read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_camera.h"
#include "messages.h"
#include "stream_formats.h"
#include "text_number.h"

namespace {

using namespace campages;
using namespace iidc;
using campages_test::FakeRegisters;
using campages_test::Write;
using Labels = std::vector<std::string>;

// Four-character codes as the driver reports them, first character in the lowest byte.
constexpr uint32_t kY411 = 0x31313459, kY422 = 0x32323459, kY444 = 0x34343459, kY800 = 0x30303859,
                   kY160 = 0x30363159, kY100 = 0x30303159, kY120 = 0x30323159;

// Equal minimum and maximum cropping sizes make this a capability with one fixed size. Intervals
// count 100 ns units, so the defaults run from 333333 (30 fps) to 5333333 (1.875 fps), and the
// tests that use them expect five rates.
StreamCapability Fixed(int index, uint32_t code, int32_t w, int32_t h, int64_t minInterval = 333333,
                       int64_t maxInterval = 5333333) {
  StreamCapability cap;
  cap.index = index;
  cap.MinCroppingSize = {w, h};
  cap.MaxCroppingSize = {w, h};
  cap.MaxOutputSize = {w, h};
  cap.MinFrameInterval = minInterval;
  cap.MaxFrameInterval = maxInterval;
  cap.biCompression = code;
  cap.biWidth = w;
  return cap;
}

// Starts from a fixed capability and overwrites the minimum cropping size, which here carries the
// colour coding in its first member and the mode in its second. The real picture size stays in the
// maximum cropping and output sizes, so w and h must not be read back from the minimum.
StreamCapability Format7(int index, uint32_t code, int32_t coding, int32_t mode, int32_t w,
                         int32_t h) {
  StreamCapability cap = Fixed(index, code, w, h);
  cap.MinCroppingSize = {coding, mode};
  return cap;
}

// Works for rate, format and resolution entries alike, since it needs only a label member.
// Comparing whole label lists checks content, order and length in one expectation.
template <class Entry>
Labels LabelsOf(const std::vector<Entry>& entries) {
  Labels labels;
  for (const Entry& e : entries) labels.push_back(e.label);
  return labels;
}

// A code of 0 stands for RGB24. A code without a name gives an empty string and not a null
// pointer, which EXPECT_STREQ would tell apart.
TEST(FormatNames, ByCompressionCode) {
  EXPECT_STREQ(FormatNameOf(0), "RGB24");
  EXPECT_STREQ(FormatNameOf(kY100), "Y100");
  EXPECT_STREQ(FormatNameOf(kY120), "Y120");
  EXPECT_STREQ(FormatNameOf(kY160), "Y160");
  EXPECT_STREQ(FormatNameOf(kY411), "Y411");
  EXPECT_STREQ(FormatNameOf(kY422), "Y422");
  EXPECT_STREQ(FormatNameOf(kY444), "Y444");
  EXPECT_STREQ(FormatNameOf(kY800), "Y800");
  EXPECT_STREQ(FormatNameOf(0x32595559), "");  // YUY2
  // The changed bit turns the last character of Y800 from '0' to '1', so all four bytes have to
  // match before a name is given.
  EXPECT_STREQ(FormatNameOf(0x30303859 ^ 0x01000000), "");
}

// Walks all 24 rows, three formats of eight modes, so that a shifted or swapped row shows up under
// its own format/mode pair.
TEST(IidcModes, EveryRowByFormatAndMode) {
  struct Row {
    uint32_t format, mode, code;
    const char* name;
    int32_t w, h;
  };
  // Row 0/7 is found like the others but holds no picture: its name is "NULL" and its size 0x0. It
  // shares code 0 with RGB24, so the code alone does not tell the two apart.
  const Row rows[] = {
      {0, 0, kY444, "Y444", 160, 120},  {0, 1, kY422, "Y422", 320, 240},
      {0, 2, kY411, "Y411", 640, 480},  {0, 3, kY422, "Y422", 640, 480},
      {0, 4, 0, "RGB24", 640, 480},     {0, 5, kY800, "Y800", 640, 480},
      {0, 6, kY160, "Y160", 640, 480},  {0, 7, 0, "NULL", 0, 0},
      {1, 0, kY422, "Y422", 800, 600},  {1, 1, 0, "RGB24", 800, 600},
      {1, 2, kY800, "Y800", 800, 600},  {1, 3, kY422, "Y422", 1024, 768},
      {1, 4, 0, "RGB24", 1024, 768},    {1, 5, kY800, "Y800", 1024, 768},
      {1, 6, kY160, "Y160", 800, 600},  {1, 7, kY160, "Y160", 1024, 768},
      {2, 0, kY422, "Y422", 1280, 960}, {2, 1, 0, "RGB24", 1280, 960},
      {2, 2, kY800, "Y800", 1280, 960}, {2, 3, kY422, "Y422", 1600, 1200},
      {2, 4, 0, "RGB24", 1600, 1200},   {2, 5, kY800, "Y800", 1600, 1200},
      {2, 6, kY160, "Y160", 1280, 960}, {2, 7, kY160, "Y160", 1600, 1200},
  };
  for (const Row& r : rows) {
    const IidcMode* m = FindIidcMode(r.format, r.mode);
    // ASSERT and not EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(m, nullptr) << r.format << "/" << r.mode;
    EXPECT_EQ(m->biCompression, r.code) << r.format << "/" << r.mode;
    EXPECT_STREQ(m->name, r.name) << r.format << "/" << r.mode;
    EXPECT_EQ(m->width, r.w) << r.format << "/" << r.mode;
    EXPECT_EQ(m->height, r.h) << r.format << "/" << r.mode;
  }
  // One past the last format, then one past the last mode: either index out of range gives null.
  EXPECT_EQ(FindIidcMode(3, 0), nullptr);
  EXPECT_EQ(FindIidcMode(0, 8), nullptr);
}

// The lookup goes from a driver's code and width back to the format and mode numbers that the
// registers need. It takes no height, so a capability with an unusual height still finds its row.
TEST(IidcModes, ByCodeAndWidthTakesTheFirstRowAndIgnoresHeight) {
  const IidcMode* m = FindIidcModeByCode(kY422, 640);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->format, 0u);
  EXPECT_EQ(m->mode, 3u);
  m = FindIidcModeByCode(0, 1024);  // RGB24 1024 wide
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->format, 1u);
  EXPECT_EQ(m->mode, 4u);
  // No row is 333 wide, so a known code with an unknown width finds nothing.
  EXPECT_EQ(FindIidcModeByCode(kY800, 333), nullptr);
}

// Rate number n means 1.875 fps doubled n times: number 4 is 1875 * 16 = 30000 millihertz, shown
// as "30.000". Each number must survive the trip to millihertz and back.
TEST(IidcRates, NamesAndNumbers) {
  const Labels names = {"1.875",  "3.750",  "7.500",   "15.000",
                        "30.000", "60.000", "120.000", "240.000"};
  for (uint32_t n = 0; n < 8; ++n) {
    EXPECT_EQ(FormatRate(double(IidcRateMillihertz(n)) / 1000), names[n]);
    EXPECT_EQ(IidcRateNumberOf(IidcRateMillihertz(n)), n);
  }
  // A rate outside the eight gives number 0, which is also the number of 1.875 fps. A caller
  // cannot tell the two apart from the result.
  EXPECT_EQ(IidcRateNumberOf(25000), 0u);
  EXPECT_EQ(IidcRateNumberOf(0), 0u);
}

// The list starts at the rate of the longest interval and doubles while the result stays strictly
// below the rate of the shortest. For 5333333 and 333333 that is 1.875, 3.75, 7.5, 15 and 30, as
// the top is 30.00003. The starting rate is offered even when it equals the top, as with 666666
// for both intervals.
TEST(RateList, DoublesFromTheSlowestRateToBelowTheTop) {
  struct Case {
    int64_t minInterval, maxInterval;
    Labels expected;
  };
  const Case cases[] = {
      {333333, 5333333, {"1.875", "3.750", "7.500", "15.000", "30.000"}},
      // The top rate falls just below 30 in single precision.
      {333334, 5333333, {"1.875", "3.750", "7.500", "15.000"}},
      {666666, 666666, {"15.000"}},
      {166666, 2666666, {"3.750", "7.500", "15.000", "30.000", "60.000"}},
      // A doubled rate equal to the top rate exactly (10 and 20 are exact in single
      // precision) is not added: only rates strictly below the top are.
      {500000, 1000000, {"10.000"}},
      {250000, 1000000, {"10.000", "20.000"}},
      {499999, 1000000, {"10.000", "20.000"}},
  };
  for (const Case& c : cases) {
    const StreamCapability cap = Fixed(0, kY800, 640, 480, c.minInterval, c.maxInterval);
    // The 4 differs from the capability's own index of 0, so the check below proves that entries
    // carry the number passed in and not cap.index.
    const std::vector<RateEntry> list = BuildRateList(cap, 4);
    EXPECT_EQ(LabelsOf(list), c.expected) << c.minInterval;
    for (const RateEntry& e : list) {
      EXPECT_EQ(e.capability, 4);
      // The entry stands for the rate its label shows.
      EXPECT_EQ(FormatRate(double(e.millihertz) / 1000), e.label);
    }
  }
}

// The limit of ten cuts the doubling long before the top rate of 10,000,000 fps: the last entry is
// 0.01 * 2^9 = 5.12.
TEST(RateList, NeverMoreThanTenEntries) {
  const StreamCapability cap = Fixed(0, kY800, 640, 480, 1, 1000000000);  // 0.01 fps upwards
  const std::vector<RateEntry> list = BuildRateList(cap, 0);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().label, "0.010");
  EXPECT_EQ(list.back().label, "5.120");
  // No top rate at all still stops at ten.
  EXPECT_EQ(BuildRateList(Fixed(0, kY800, 640, 480, 0, 5333333), 0).size(), 10u);
}

// The starting rate is a division by the maximum interval, so zero or a negative value gives an
// empty list, even though the minimum interval is valid.
TEST(RateList, NoPositiveMaximumIntervalOffersNoRate) {
  EXPECT_TRUE(BuildRateList(Fixed(0, kY800, 640, 480, 333333, 0), 0).empty());
  EXPECT_TRUE(BuildRateList(Fixed(0, kY800, 640, 480, 333333, -5), 0).empty());
}

// The interval is 10,000,000,000 divided by the millihertz, with the fraction dropped: 15000 gives
// 666666.67 and so 666666. Rounding would give 666667, one unit away from what the tests expect. A
// rate of zero or less gives 0 and no division.
TEST(RateList, FrameIntervalOfARateIsTruncated) {
  EXPECT_EQ(FrameIntervalOf(30000), 333333);
  EXPECT_EQ(FrameIntervalOf(15000), 666666);
  EXPECT_EQ(FrameIntervalOf(1875), 5333333);
  EXPECT_EQ(FrameIntervalOf(7500), 1333333);
  EXPECT_EQ(FrameIntervalOf(3750), 2666666);
  EXPECT_EQ(FrameIntervalOf(0), 0);
  EXPECT_EQ(FrameIntervalOf(-5), 0);
  // What a list entry stands for.
  const std::vector<RateEntry> list = BuildRateList(Fixed(0, kY800, 640, 480), 0);
  // ASSERT guards the index on the next line.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(FrameIntervalOf(list[2].millihertz), 1333333);  // "7.500"
}

// The result is an index into the list, whose entries run from 1.875 at 0 to 30 at 4.
TEST(RateList, PreselectsTheCurrentRate) {
  const std::vector<RateEntry> list = BuildRateList(Fixed(0, kY800, 640, 480), 0);
  EXPECT_EQ(PreselectedRate(list, 333333), 4);
  // The match is not on exact intervals: 333334 is 29.99994 fps, which still reads "30.000" to
  // three decimals and finds the same entry as 333333.
  EXPECT_EQ(PreselectedRate(list, 333334), 4);
  EXPECT_EQ(PreselectedRate(list, 666666), 3);
  EXPECT_EQ(PreselectedRate(list, 5333333), 0);
  EXPECT_EQ(PreselectedRate(list, 2666666), 1);
  EXPECT_EQ(PreselectedRate(list, 400000), 0);  // 25 fps is not offered
  // A missing interval and an empty list both give 0 as well, so the result alone does not prove
  // that an entry exists at that index.
  EXPECT_EQ(PreselectedRate(list, 0), 0);
  EXPECT_EQ(PreselectedRate({}, 333333), 0);
}

// The table refuses the 31st capability and says so through Add's result, leaving the thirty
// before it as they were. Each entry also gets its format name from the code on being added.
TEST(CapabilityTable, KeepsTheFirstThirty) {
  CapabilityTable table;
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(table.Add(Fixed(i, kY800, 640, 480)));
  EXPECT_FALSE(table.Add(Fixed(30, kY422, 640, 480)));
  ASSERT_EQ(table.Entries().size(), 30u);
  EXPECT_EQ(table.Entries().back().index, 29);
  EXPECT_EQ(table.Entries().back().name, "Y800");
  EXPECT_NE(table.At(29), nullptr);
  // Indexes run from 0 to 29; At answers null on either side of that range.
  EXPECT_EQ(table.At(30), nullptr);
  EXPECT_EQ(table.At(-1), nullptr);
}

// Five capabilities share three codes. The repeats at 2 and 4 add nothing, and code 0 counts as a
// format of its own, RGB24.
TEST(FormatList, EachFormatOnceInOrderOfFirstAppearance) {
  CapabilityTable table;
  table.Add(Fixed(0, kY422, 320, 240));
  table.Add(Fixed(1, kY800, 640, 480));
  table.Add(Fixed(2, kY422, 640, 480));
  table.Add(Fixed(3, 0, 640, 480));
  table.Add(Fixed(4, kY800, 1024, 768));
  FormatList list = BuildFormatList(table, kY800);
  EXPECT_EQ(LabelsOf(list.entries), (Labels{"Y422", "Y800", "RGB24"}));
  EXPECT_EQ(list.entries[0].format, kY422);
  EXPECT_EQ(list.entries[1].format, kY800);
  EXPECT_EQ(list.entries[2].format, 0u);
  // The selection is the current format's place in the list, and 0 when the list does not hold it,
  // as with Y444 below.
  EXPECT_EQ(list.selection, 1);
  EXPECT_EQ(BuildFormatList(table, 0).selection, 2);
  EXPECT_EQ(BuildFormatList(table, kY444).selection, 0);
}

// The current format gets no reserved place: it comes eighth, is dropped, and the selection falls
// back to 0, which is Y100 here.
TEST(FormatList, NeverMoreThanSevenFormats) {
  CapabilityTable table;
  const uint32_t codes[] = {kY100, kY120, kY160, kY411, kY422, kY444, kY800, 0};
  for (int i = 0; i < 8; ++i) table.Add(Fixed(i, codes[i], 640, 480));
  FormatList list = BuildFormatList(table, 0);  // the eighth is the current one
  EXPECT_EQ(LabelsOf(list.entries),
            (Labels{"Y100", "Y120", "Y160", "Y411", "Y422", "Y444", "Y800"}));
  EXPECT_EQ(list.selection, 0);
}

// YUY2 and IYUV differ in code but both lack a name, so they merge into one entry. That entry
// holds kUnnamedFormat in place of either code, and the resolution list accepts this value to
// gather the sizes of both.
TEST(FormatList, CodesWithoutANameAreOneFormat) {
  CapabilityTable table;
  table.Add(Fixed(0, 0x32595559, 640, 480));  // YUY2
  table.Add(Fixed(1, kY800, 640, 480));
  table.Add(Fixed(2, 0x56555949, 320, 240));  // IYUV
  const FormatList list = BuildFormatList(table, 0);
  EXPECT_EQ(LabelsOf(list.entries), (Labels{"", "Y800"}));
  EXPECT_EQ(list.entries[0].format, kUnnamedFormat);
  EXPECT_EQ(LabelsOf(BuildResolutionList(table, kUnnamedFormat)), (Labels{"640X480", "320X240"}));
}

// The capability number in an entry is the place in the table, not in the list: Y422 at 1 is
// skipped, so the entries point to 0, 2 and 3. The Format7 label takes its size from the large
// sizes, since the minimum cropping holds {0, 1}.
TEST(ResolutionList, SizesOfTheFormatInCapabilityOrder) {
  CapabilityTable table;
  table.Add(Fixed(0, kY800, 640, 480));
  table.Add(Fixed(1, kY422, 320, 240));
  table.Add(Format7(2, kY800, 0, 1, 1600, 1200));
  table.Add(Fixed(3, kY800, 1024, 768));
  const std::vector<ResolutionEntry> list = BuildResolutionList(table, kY800);
  EXPECT_EQ(LabelsOf(list), (Labels{"640X480", "format7(1600X1200)", "1024X768"}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].capability, 0);
  EXPECT_FALSE(list[0].format7);
  EXPECT_TRUE(list[0].size == Size({640, 480}));
  EXPECT_EQ(list[1].capability, 2);
  EXPECT_TRUE(list[1].format7);
  EXPECT_TRUE(list[1].size == Size({1600, 1200}));
  EXPECT_EQ(list[2].capability, 3);
  EXPECT_TRUE(BuildResolutionList(table, kY444).empty());
}

// Twelve widths from 100 to 111 are offered and the first ten kept, so the last is 109.
TEST(ResolutionList, NeverMoreThanTenSizes) {
  CapabilityTable table;
  for (int i = 0; i < 12; ++i) table.Add(Fixed(i, kY800, 100 + i, 100));
  const std::vector<ResolutionEntry> list = BuildResolutionList(table, kY800);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.back().label, "109X100");
}

// Reverses the packing in Format7 above: coding from the first member, mode from the second. The
// same code and size with equal cropping sizes is not Format7.
TEST(Format7Capability, SelectorFromMinimumCropping) {
  const StreamCapability cap = Format7(5, kY422, 2, 3, 1280, 960);
  EXPECT_TRUE(IsFormat7(cap));
  EXPECT_EQ(SelectorOf(cap).nColorCoding, 2);
  EXPECT_EQ(SelectorOf(cap).nMode, 3);
  EXPECT_FALSE(IsFormat7(Fixed(0, kY422, 1280, 960)));
}

// Used to keep a choice when a list is built again: the search goes by meaning and not by index.
// No match, no wanted value and an empty list all give 0.
TEST(Selection, EntriesFoundByWhatTheyStandForOrTheFirstEntry) {
  const FormatList formats = {{{"Y422", kY422}, {"Y800", kY800}}, 0};
  EXPECT_EQ(FindFormat(formats, kY800), 1);
  EXPECT_EQ(FindFormat(formats, kY444), 0);
  EXPECT_EQ(FindFormat(formats, std::nullopt), 0);
  EXPECT_EQ(FindFormat({}, kY444), 0);
  const std::vector<RateEntry> rates = {{"7.500", 0, 7500}, {"15.000", 0, 15000}};
  EXPECT_EQ(FindRate(rates, 15000), 1);
  EXPECT_EQ(FindRate(rates, 0), 0);
  const std::vector<ResolutionEntry> sizes = {{"640X480", 0, false, {640, 480}},
                                              {"format7(320X240)", 1, true, {320, 240}},
                                              {"320X240", 2, false, {320, 240}}};
  // Entries 1 and 2 have the same size, so the format7 flag has to match too; without it the
  // search would stop at entry 1.
  EXPECT_EQ(FindResolution(sizes, false, Size{320, 240}), 2);
  EXPECT_EQ(FindResolution(sizes, true, Size{320, 240}), 1);
  EXPECT_EQ(FindResolution(sizes, false, Size{800, 600}), 0);
  EXPECT_EQ(FindResolution(sizes, false, std::nullopt), 0);
}

// The three writes must come in this order: rate, mode, format. Each number sits in the top three
// bits of its word, so 15 fps, number 3, becomes 3 << 29 = 0x60000000.
TEST(FormatRegisters, SelectionWritesRateModeAndFormat) {
  struct Case {
    StreamCapability cap;
    bool f7;
    std::string format, resolution, rate;
    std::vector<Write> writes;
  };
  // Y800 at 640 is row 0/5, giving mode 0xA0000000 and format 0. The 320 wide Y800 and Y160 modes
  // lie outside the table and use single bits below the top three, 0x10000000 and 0x08000000. A
  // width found nowhere (777) and an unlisted rate (25) write zeros. Format7 writes format 7 and
  // its mode number; the coding is not written here.
  const Case cases[] = {
      {Fixed(0, kY800, 640, 480),
       false,
       "Y800",
       "640X480",
       "15.000",
       {{0xF0F00600, 0x60000000}, {0xF0F00604, 0xA0000000}, {0xF0F00608, 0x00000000}}},
      {Fixed(0, kY422, 1024, 768),
       false,
       "Y422",
       "1024X768",
       "7.500",
       {{0xF0F00600, 0x40000000}, {0xF0F00604, 0x60000000}, {0xF0F00608, 0x20000000}}},
      // The height is not compared.
      {Fixed(0, kY160, 1600, 999),
       false,
       "Y160",
       "1600X999",
       "1.875",
       {{0xF0F00600, 0x00000000}, {0xF0F00604, 0xE0000000}, {0xF0F00608, 0x40000000}}},
      {Fixed(0, kY800, 320, 240),
       false,
       "Y800",
       "320X240",
       "30.000",
       {{0xF0F00600, 0x80000000}, {0xF0F00604, 0x10000000}, {0xF0F00608, 0x00000000}}},
      {Fixed(0, kY160, 320, 240),
       false,
       "Y160",
       "320X240",
       "240.000",
       {{0xF0F00600, 0xE0000000}, {0xF0F00604, 0x08000000}, {0xF0F00608, 0x00000000}}},
      {Fixed(0, kY444, 777, 240),
       false,
       "Y444",
       "777X240",
       "25.000",
       {{0xF0F00600, 0x00000000}, {0xF0F00604, 0x00000000}, {0xF0F00608, 0x00000000}}},
      {Format7(0, kY422, 2, 3, 1280, 960),
       true,
       "Y422",
       "format7(1280X960)",
       "",
       {{0xF0F00600, 0x00000000}, {0xF0F00604, 0x60000000}, {0xF0F00608, 0xE0000000}}},
  };
  for (const Case& c : cases) {
    FakeRegisters bus;
    // The selection as the page has it: the capability of the resolution, and the rate entry.
    const int64_t millihertz = c.rate.empty() ? 0 : MillihertzOf(std::stod(c.rate));
    WriteFormatRegisters(bus, {&c.cap, c.f7, millihertz});
    EXPECT_EQ(bus.writes, c.writes) << c.format << " " << c.resolution;
  }
}

// What the lists would show for a format read back: its name, "%dX%d" of its size, its rate.
std::string NameOf(const CameraFormat& f) { return f.format ? FormatNameOf(*f.format) : ""; }
// Follows the labels of the resolution list, so a format read back can be compared with what the
// page offers. No size gives an empty string.
std::string SizeOf(const CameraFormat& f) {
  if (!f.size) return "";
  const std::string size = std::to_string(f.size->cx) + "X" + std::to_string(f.size->cy);
  return f.format7 ? "format7(" + size + ")" : size;
}
// 0 millihertz means that no rate was read, and gives an empty string, not "0.000".
std::string RateOf(const CameraFormat& f) {
  return f.millihertz ? FormatRate(double(f.millihertz) / 1000) : "";
}

// The inverse of the writes above: mode 0xA0000000 >> 29 is 5, and format 0 with mode 5 is Y800 at
// 640x480. The rate is decoded on its own, so it is still reported when format and mode name
// nothing, as in the last two rows.
TEST(CameraFormat, FixedFormatsGiveNameSizeAndRate) {
  struct Case {
    uint32_t format, mode, rate;
    const char *name, *size, *rateLabel;
  };
  const Case cases[] = {
      {0x00000000, 0xA0000000, 0x60000000, "Y800", "640X480", "15.000"},
      {0x20000000, 0x60000000, 0x80000000, "Y422", "1024X768", "30.000"},
      {0x40000000, 0xE0000000, 0x00000000, "Y160", "1600X1200", "1.875"},
      {0x00000000, 0x10000000, 0x40000000, "Y800", "320X240", "7.500"},
      {0x00000000, 0x08000000, 0xE0000000, "Y160", "320X240", "240.000"},
      // A format the fixed table does not hold names nothing; nor does its unused mode.
      {0xA0000000, 0x00000000, 0x20000000, "", "", "3.750"},
      {0x00000000, 0xE0000000, 0x20000000, "", "", "3.750"},
  };
  for (const Case& c : cases) {
    FakeRegisters bus;
    bus.values = {{0xF0F00608, c.format}, {0xF0F00604, c.mode}, {0xF0F00600, c.rate}};
    const CameraFormat found = ReadCameraFormat(bus);
    EXPECT_FALSE(found.format7);
    EXPECT_EQ(NameOf(found), c.name) << std::hex << c.mode;
    EXPECT_EQ(SizeOf(found), c.size) << std::hex << c.mode;
    EXPECT_EQ(RateOf(found), c.rateLabel) << std::hex << c.rate;
    // Reading the camera's format must not change it.
    EXPECT_TRUE(bus.writes.empty());
  }
  // Values, not names: the vendor mode is Y800 by its code.
  FakeRegisters bus;
  bus.values = {{0xF0F00608, 0}, {0xF0F00604, 0x10000000}, {0xF0F00600, 0x40000000}};
  const CameraFormat vendor = ReadCameraFormat(bus);
  EXPECT_EQ(vendor.format, kY800);
  EXPECT_TRUE(vendor.size == Size({320, 240}));
  EXPECT_EQ(vendor.millihertz, 7500);
}

// For Format7 the size and coding come from a block whose place the camera reports. Mode 2 reads
// the word at 0xF0F002E0 + 2 * 4; its value counts four-byte units, so 0x100 becomes 0x400 above
// 0xF0000000. The block's first word holds width and height in its halves: 0x0640 is 1600 and
// 0x04B0 is 1200. The coding is the top byte of the word at offset 0x10.
TEST(CameraFormat, Format7ReadsTheModesRegisterBlock) {
  FakeRegisters bus;
  bus.values = {{0xF0F00608, 0xE0000000},
                {0xF0F00604, 0x40000000},
                {0xF0F002E8, 0x00000100},  // mode 2: block at 0xF0000400
                {0xF0000410, 0x02000000},  // coding 2, Y422
                {0xF0000400, 0x064004B0}};
  const CameraFormat found = ReadCameraFormat(bus);
  EXPECT_TRUE(found.format7);
  EXPECT_EQ(found.selector.nColorCoding, 2);
  EXPECT_EQ(found.selector.nMode, 2);
  EXPECT_EQ(NameOf(found), "Y422");
  EXPECT_EQ(found.format, kY422);
  EXPECT_EQ(SizeOf(found), "format7(1600X1200)");
  EXPECT_EQ(RateOf(found), "");
}

// Codings 0 to 5 have names; 6 has none, yet the size is still read. The offset 0x10 times four
// puts the block at 0xF0000040 and its coding word at 0xF0000050.
TEST(CameraFormat, Format7CodingNames) {
  const char* const names[] = {"Y800", "Y411", "Y422", "Y444", "RGB24", "Y160", ""};
  for (uint32_t coding = 0; coding < 7; ++coding) {
    FakeRegisters bus;
    bus.values = {{0xF0F00608, 0xE0000000},
                  {0xF0F00604, 0},
                  {0xF0F002E0, 0x10},
                  {0xF0000050, coding << 24},
                  {0xF0000040, 0x028001E0}};
    const CameraFormat found = ReadCameraFormat(bus);
    EXPECT_EQ(NameOf(found), names[coding]) << coding;
    EXPECT_EQ(SizeOf(found), "format7(640X480)");
  }
  // The coding byte is signed.
  FakeRegisters bus;
  // No mode or block offset is set, and the coding is expected at 0xF0000010, the block at offset
  // 0. The top byte 0xFF reads as -1, not 255, and has no name.
  bus.values = {{0xF0F00608, 0xE0000000}, {0xF0000010, 0xFF000000}};
  EXPECT_EQ(ReadCameraFormat(bus).selector.nColorCoding, -1);
  EXPECT_EQ(NameOf(ReadCameraFormat(bus)), "");
}

// The count sits at the low end of the word; the high bits, all set in the first value and one in
// the second, must not leak into it. Labels include channel 0, so a count of 3 gives four, but a
// count of 0 gives none at all.
TEST(MemoryChannels, CountAndLabels) {
  FakeRegisters bus;
  bus.values[0xF0F00400] = 0xFFFFFFF3;
  EXPECT_EQ(MemoryChannelCount(bus), 3u);
  EXPECT_EQ(MemoryChannelLabels(3), (Labels{"Ch 0", "Ch 1", "Ch 2", "Ch 3"}));
  EXPECT_TRUE(MemoryChannelLabels(0).empty());
  bus.values[0xF0F00400] = 0x80000000;
  EXPECT_EQ(MemoryChannelCount(bus), 0u);
}

// A null result means success. The channel number goes into the top four bits, so 2 becomes
// 0x20000000. Saving takes two writes in a fixed order: the channel is chosen first, then the top
// bit of the second register starts the save.
TEST(MemoryChannels, LoadAndSaveWords) {
  FakeRegisters bus;
  EXPECT_EQ(LoadMemoryChannel(bus, 2), nullptr);
  EXPECT_EQ(bus.writes, (std::vector<Write>{{0xF0F00624, 0x20000000}}));
  // Cleared so that the comparison below sees the save's writes alone.
  bus.writes.clear();
  EXPECT_EQ(SaveMemoryChannel(bus, 3), nullptr);
  EXPECT_EQ(bus.writes, (std::vector<Write>{{0xF0F00620, 0x30000000}, {0xF0F00618, 0x80000000}}));
}

// The refusal comes before any register write, so the camera is left untouched. The message is
// returned to the caller as text.
TEST(MemoryChannels, ChannelZeroIsRefused) {
  FakeRegisters bus;
  EXPECT_STREQ(LoadMemoryChannel(bus, 0), "Channel 0 is not used\n");
  EXPECT_STREQ(SaveMemoryChannel(bus, 0), "Channel 0 is not used\n");
  EXPECT_TRUE(bus.writes.empty());
}

// Pins the texts to the byte, including the newline at the end of each.
TEST(StreamMessages, Texts) {
  EXPECT_STREQ(kMsgNoPropertySet, "Failed IID_IKsPropertySet\n");
  EXPECT_STREQ(kMsgNoStreamConfig, "Failed QeuryInterface PropertySet\n");
  EXPECT_STREQ(kMsgSetFormatFailed, "SetFormat Failed\n");
}

}  // namespace
