// The Format_7 group: view area from the driver's record, checks of edited values, record words.
#include <gtest/gtest.h>

#include <cstring>

#include "format7_area.h"

namespace {

using namespace campages;

// A 1600x1200 mode, units 8x2, packets 4..4096 in steps of 4, region 80,40 640x480.
iidc::Format7Record SampleRecord() {
  // Each size or packet word packs two numbers, the first in the high half: 0x064004B0 is 0x0640 =
  // 1600 by 0x04B0 = 1200, and 0x00041000 is a unit of 4 and a maximum of 4096.
  iidc::Format7Record r{};
  r.dwMaxImageSize = 0x064004B0;
  r.dwUnitSize = 0x00080002;
  r.dwImageSize = 0x028001E0;
  r.dwPacketParameters = 0x00041000;
  r.dwBytesPerPacket = 2048;
  r.dwLeft = 80;
  r.dwTop = 40;
  r.dwBitRate = 123456789;
  r.qwFrameInterval = 666666;
  return r;
}

// Reads a word by its byte offset instead of by field name, so the tests pin the record's layout
// as well as its contents. The offset plus 4 must stay within the record; memcpy avoids alignment
// and aliasing trouble.
uint32_t WordAt(const iidc::Format7Record& r, size_t offset) {
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const uint8_t*>(&r) + offset, 4);
  return w;
}

TEST(Format7Area, FromRecord) {
  const Format7ViewArea a = ViewAreaFromRecord(SampleRecord());
  EXPECT_EQ(a.startH, 80);
  EXPECT_EQ(a.startV, 40);
  // The area keeps end positions where the record keeps sizes: 80 + 640 = 720 across and 40 + 480
  // = 520 down. Width() and Height() subtract again.
  EXPECT_EQ(a.endH, 720);
  EXPECT_EQ(a.endV, 520);
  EXPECT_EQ(a.maxWidth, 1600);
  EXPECT_EQ(a.maxHeight, 1200);
  EXPECT_EQ(a.unitWidth, 8);
  EXPECT_EQ(a.unitHeight, 2);
  EXPECT_EQ(a.unitPacket, 4);
  EXPECT_EQ(a.maxPacket, 4096);
  EXPECT_EQ(a.bytesPerPacket, 2048);
  EXPECT_EQ(a.Width(), 640);
  EXPECT_EQ(a.Height(), 480);
}

TEST(Format7Area, RecordWordsOfTheRegion) {
  Format7ViewArea a = ViewAreaFromRecord(SampleRecord());
  // Changed from the sample's 2048 so that the word checked below must come from the area.
  a.bytesPerPacket = 1024;
  iidc::Format7Record r{};
  FillFormat7Record(a, r);
  // The region's size goes out twice: packed into one word at offset 32, and as separate words at
  // 52 and 56. Both must describe the same area.
  EXPECT_EQ(WordAt(r, 32), 0x028001E0u);  // 640 wide, 480 high
  EXPECT_EQ(WordAt(r, 40), 1024u);
  EXPECT_EQ(WordAt(r, 44), 80u);
  EXPECT_EQ(WordAt(r, 48), 40u);
  EXPECT_EQ(WordAt(r, 52), 640u);
  EXPECT_EQ(WordAt(r, 56), 480u);
  EXPECT_EQ(WordAt(r, 24), 0u);  // what is only read stays untouched
}

// The result counts only when stored is true; for a refused value the field must keep what it had.
struct ChangeCase {
  const char* what;
  ViewField field;
  int32_t value;
  const char* message;
  bool stored;
  int32_t result;
};

TEST(Format7Area, ChecksOfEachValue) {
  const char* size = "Size must exist between MAX size and MIN size.\n";
  const char* packet = "Size must exist between MAX packet and MIN packet.\n";
  // Bad values are treated in two ways. A start past the end is refused and nothing is stored.
  // Others are replaced and stored with a message: a negative start becomes 0, a packet size of 2
  // becomes the unit 4 and 5000 becomes 4096. An end before the start is also replaced, by the
  // maximum: 79 with start 80 gives 1600. Start equal to end is accepted, so a width of 0 can
  // occur.
  const ChangeCase cases[] = {
      {"start h inside", ViewField::kStartH, 100, nullptr, true, 100},
      {"start h equal to end", ViewField::kStartH, 720, nullptr, true, 720},
      {"start h past end", ViewField::kStartH, 721, "Check Start position\n", false, 0},
      {"start v past end", ViewField::kStartV, 600, "Check Start position\n", false, 0},
      {"start h negative", ViewField::kStartH, -3, size, true, 0},
      {"start v negative", ViewField::kStartV, -1, size, true, 0},
      {"end h inside", ViewField::kEndH, 1000, nullptr, true, 1000},
      {"end h at maximum", ViewField::kEndH, 1600, nullptr, true, 1600},
      {"end h before start", ViewField::kEndH, 79, "Check End position\n", true, 1600},
      {"end v before start", ViewField::kEndV, 10, "Check End position\n", true, 1200},
      {"end h past maximum", ViewField::kEndH, 1601, size, true, 1600},
      {"end v past maximum", ViewField::kEndV, 5000, size, true, 1200},
      {"packet inside", ViewField::kBytesPerPacket, 4000, nullptr, true, 4000},
      {"packet above maximum", ViewField::kBytesPerPacket, 5000, packet, true, 4096},
      {"packet below unit", ViewField::kBytesPerPacket, 2, packet, true, 4},
  };
  for (const ChangeCase& c : cases) {
    Format7ViewArea a = ViewAreaFromRecord(SampleRecord());
    const Format7ViewArea before = a;
    const ViewAreaChange change = ChangeViewArea(a, c.field, c.value);
    if (c.message) {
      EXPECT_STREQ(change.message, c.message) << c.what;
    } else {
      EXPECT_EQ(change.message, nullptr) << c.what;
    }
    EXPECT_EQ(change.stored, c.stored) << c.what;
    EXPECT_EQ(change.refreshSize, c.stored) << c.what;
    EXPECT_EQ(change.packetEdited, c.field == ViewField::kBytesPerPacket) << c.what;
    // The order must follow the numeric values of ViewField, since the loop below compares
    // int(c.field) with the index. It also proves that a change touches no other field.
    const int32_t fields[] = {a.startH, a.startV, a.endH, a.endV, a.bytesPerPacket};
    const int32_t old[] = {before.startH, before.startV, before.endH, before.endV,
                           before.bytesPerPacket};
    for (int f = 0; f < 5; ++f) {
      const bool changed = c.stored && f == int(c.field);
      EXPECT_EQ(fields[f], changed ? c.result : old[f]) << c.what << " field " << f;
    }
    if (c.stored) {
      EXPECT_EQ(change.value, c.result) << c.what;
    }
  }
}

TEST(Format7Area, ControlsAndTheirValues) {
  struct Case {
    int id;
    ViewField field;
    ValueSource source;
  };
  using F = ViewField;
  using S = ValueSource;
  const Case cases[] = {
      {3009, F::kStartH, S::kTrackbar},
      {3012, F::kStartH, S::kEdit},
      {3016, F::kStartH, S::kUpDown},
      {3010, F::kStartV, S::kTrackbar},
      {3013, F::kStartV, S::kEdit},
      {3017, F::kStartV, S::kUpDown},
      {3008, F::kEndH, S::kTrackbar},
      {3014, F::kEndH, S::kEdit},
      {3018, F::kEndH, S::kUpDown},
      {3007, F::kEndV, S::kTrackbar},
      {3015, F::kEndV, S::kEdit},
      {3019, F::kEndV, S::kUpDown},
      {3011, F::kBytesPerPacket, S::kTrackbar},
      {3020, F::kBytesPerPacket, S::kEdit},
  };
  for (const Case& c : cases) {
    const ViewAreaControl* control = FindViewAreaControl(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(control->field, c.field) << c.id;
    EXPECT_EQ(control->source, c.source) << c.id;
  }
  // Ids outside the table give null, so a caller must test the pointer before using it.
  EXPECT_EQ(FindViewAreaControl(3021), nullptr);
  EXPECT_EQ(FindViewAreaControl(3024), nullptr);
  // A position trackbar keeps the low 16 bits, 0x10064 giving 0x64 = 100, while the packet
  // trackbar's value is taken whole.
  EXPECT_EQ(TrackbarValue(3009, 0x10064), 100);
  EXPECT_EQ(TrackbarValue(3011, 0x10064), 0x10064);
}

TEST(Format7Area, PacketSizeCommitted) {
  iidc::Format7Record readBack = SampleRecord();
  // The low half, the maximum packet size, becomes 0xF00 = 3840, unlike the record's
  // dwBytesPerPacket of 2048. An unedited packet size is thus seen to follow the maximum read
  // back, while an edited one is committed as typed.
  readBack.dwPacketParameters = 0x00040F00;
  EXPECT_EQ(BytesPerPacketToCommit(false, 1234, readBack), 0xF00);
  EXPECT_EQ(BytesPerPacketToCommit(true, 1234, readBack), 1234);
}

// The size is worked out from the area, but interval and bit rate are copied from the record, so
// the record passed in should be one read for the same area.
TEST(Format7Area, StreamTakesIntervalAndBitRateFromTheRecord) {
  const iidc::Format7Record r = SampleRecord();
  const Format7Stream s = StreamOfFormat7(ViewAreaFromRecord(r), r);
  EXPECT_EQ(s.AvgTimePerFrame, 666666);
  EXPECT_EQ(s.dwBitRate, 123456789u);
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 480);
}

}  // namespace
