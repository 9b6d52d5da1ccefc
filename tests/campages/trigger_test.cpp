// Trigger: camera version, mode lists, the state found at activation and the words written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_camera.h"
#include "messages.h"
#include "trigger.h"

namespace {

using namespace campages;
using campages_test::FakeRegisters;
using campages_test::Write;
using Writes = std::vector<Write>;
using Labels = std::vector<std::string>;

// Reduces a list to its labels so that a test can compare content and order in one step. On the
// way it checks that an entry's index equals its position, since tests below use a selection as a
// subscript into these lists.
Labels LabelsOf(const std::vector<TriggerModeEntry>& list) {
  Labels labels;
  for (size_t i = 0; i < list.size(); ++i) {
    labels.push_back(list[i].label);
    EXPECT_EQ(list[i].index, int(i));
  }
  return labels;
}

TEST(CameraVersion, FromTheVendorProbe) {
  FakeRegisters bus;
  // With no value set for the probe register the answer is k130, and the word 1 turns it into
  // k131. The list of reads also pins that detection takes a single read.
  EXPECT_EQ(DetectCameraVersion(bus), CameraVersion::k130);
  EXPECT_EQ(bus.reads, (std::vector<uint32_t>{0xE000700C}));
  bus.values[0xE000700C] = 0x00000001;
  EXPECT_EQ(DetectCameraVersion(bus), CameraVersion::k131);
}

// Mode n is offered by bit 15 - n of the inquiry word: 0x0000D001 has bits 15, 14, 12 and 0 set,
// hence modes 0, 1, 3 and 15. Positions therefore differ from mode numbers, and mode 3 sits at
// position 2. The software list is narrower: modes 1 and 3 do not enter it.
TEST(TriggerModeLists, ModesTheInquiryOffers) {
  // Modes 0, 1, 3 and 15.
  TriggerModeLists lists = BuildTriggerModeLists(0x0000D001);
  EXPECT_EQ(LabelsOf(lists.external), (Labels{"mode 0", "mode 1", "mode 3", "mode 15"}));
  EXPECT_EQ(lists.external[2].mode, 3u);
  EXPECT_EQ(lists.external[3].mode, 15u);
  EXPECT_EQ(LabelsOf(lists.software), (Labels{"mode 0", "mode 15"}));
  EXPECT_EQ(lists.software[1].mode, 15u);
  EXPECT_TRUE(lists.mode15);

  // Every mode, with the presence bit 23.
  lists = BuildTriggerModeLists(0x0080FC03);
  EXPECT_EQ(LabelsOf(lists.external), (Labels{"mode 0", "mode 1", "mode 2", "mode 3", "mode 4",
                                              "mode 5", "mode 14", "mode 15"}));
  // The low half 0xFC03 sets bits 15 to 10 for modes 0 to 5 and bits 1 and 0 for modes 14 and 15.
  // These eight entries have to fit the limit.
  EXPECT_LE(lists.external.size(), kMaxExternalModes);

  // Bit 23 without bit 15, mode 14 only: no mode 15, so software offers mode 0 alone.
  lists = BuildTriggerModeLists(0x00800002);
  EXPECT_EQ(LabelsOf(lists.external), (Labels{"mode 14"}));
  EXPECT_EQ(LabelsOf(lists.software), (Labels{"mode 0"}));
  EXPECT_FALSE(lists.mode15);
}

TEST(TriggerModeLists, NothingWithoutBit23OrBit15) {
  // This word sets the bits of modes 1 to 5, 14 and 15, yet both lists stay empty: without bit 23
  // or bit 15 the mode bits count for nothing.
  const TriggerModeLists lists = BuildTriggerModeLists(0x00017C03);
  EXPECT_TRUE(lists.external.empty());
  EXPECT_TRUE(lists.software.empty());
  EXPECT_FALSE(lists.mode15);
}

TEST(TriggerModeLists, IndexOfAMode) {
  const TriggerModeLists lists = BuildTriggerModeLists(0x0000D001);
  // The result is a position in the list, not a mode number.
  EXPECT_EQ(IndexOfTriggerMode(lists.external, 3), 2);
  EXPECT_EQ(IndexOfTriggerMode(lists.external, 15), 3);
  EXPECT_EQ(IndexOfTriggerMode(lists.external, 14), 0);  // not offered: first entry
  // An empty list gives 0 as well, so the result is a valid subscript only when the list has
  // entries.
  EXPECT_EQ(IndexOfTriggerMode({}, 14), 0);
}

TEST(TriggerSetup, CameraWithoutTrigger) {
  FakeRegisters bus;
  // 0xFFF7FFFF has every bit set except bit 19, so that bit alone decides presence. The other two
  // registers hold usable words to show that they are not consulted: the setup ends after the
  // first read.
  bus.values = {{0xF0F00404, 0xFFF7FFFF}, {0xF0F00530, 0x0081FC03}, {0xF0F00830, 0x82000000}};
  const TriggerSetup s = ReadTriggerSetup(bus, CameraVersion::k131);
  EXPECT_FALSE(s.present);
  EXPECT_TRUE(s.lists.external.empty());
  EXPECT_EQ(bus.reads, (std::vector<uint32_t>{0xF0F00404}));
}

TEST(TriggerSetup, TriggerOff) {
  FakeRegisters bus;
  // Bit 25 is clear in 0x80030005, which means off even though mode 3 and parameter 5 are still
  // stored in the word. The lists are filled all the same, but the parameter stays hidden.
  bus.values = {{0xF0F00404, 0x00080000}, {0xF0F00530, 0x0000D001}, {0xF0F00830, 0x80030005}};
  const TriggerSetup s = ReadTriggerSetup(bus, CameraVersion::k131);
  EXPECT_TRUE(s.present);
  EXPECT_FALSE(s.softwareAvailable);  // 1.31 without bit 16
  EXPECT_EQ(s.kind, TriggerKind::kOff);
  EXPECT_EQ(s.lists.external.size(), 4u);
  EXPECT_FALSE(s.parameterShown);
  EXPECT_TRUE(bus.writes.empty());
}

TEST(TriggerSetup, SoftwareTriggerAvailability) {
  FakeRegisters bus;
  bus.values = {{0xF0F00404, 0x00080000}, {0xF0F00530, 0x00010000}};
  // Bit 16 of the inquiry word decides on a 1.31 camera. A 1.30 camera counts as having the
  // software trigger even when the inquiry reads 0.
  EXPECT_TRUE(ReadTriggerSetup(bus, CameraVersion::k131).softwareAvailable);
  bus.values[0xF0F00530] = 0;
  EXPECT_FALSE(ReadTriggerSetup(bus, CameraVersion::k131).softwareAvailable);
  EXPECT_TRUE(ReadTriggerSetup(bus, CameraVersion::k130).softwareAvailable);
}

TEST(TriggerSetup, SoftwareOnA131Camera) {
  FakeRegisters bus;
  // 0x82EF0007 splits into bit 25 for on, the digit E for the software source, F for mode 15 and 7
  // for the parameter. Mode 15 is the second software entry, hence selection 1.
  bus.values = {{0xF0F00404, 0x00080000}, {0xF0F00530, 0x0001D001}, {0xF0F00830, 0x82EF0007}};
  TriggerSetup s = ReadTriggerSetup(bus, CameraVersion::k131);
  EXPECT_EQ(s.kind, TriggerKind::kSoftware);
  EXPECT_TRUE(s.softwareListShown);
  EXPECT_EQ(s.selection, 1);  // "mode 15"
  EXPECT_TRUE(s.parameterShown);
  EXPECT_EQ(s.parameter, 7);
  bus.values[0xF0F00830] = 0x82E00000;
  s = ReadTriggerSetup(bus, CameraVersion::k131);
  EXPECT_EQ(s.selection, 0);
  EXPECT_EQ(s.parameter, 0);
}

TEST(TriggerSetup, ExternalMode14OnA131Camera) {
  FakeRegisters bus;
  bus.values = {{0xF0F00404, 0x00080000},
                {0xF0F00530, 0x0080C003},
                {0xF0F00830, 0x820E0005},
                {0xF2F10114, 0x07D003E8}};
  const TriggerSetup s = ReadTriggerSetup(bus, CameraVersion::k131);
  EXPECT_EQ(s.kind, TriggerKind::kExternal);
  EXPECT_FALSE(s.softwareListShown);
  // Inquiry 0x0080C003 offers modes 0, 1, 14 and 15, so mode 14 is found at position 2.
  EXPECT_EQ(s.lists.external[size_t(s.selection)].mode, 14u);
  EXPECT_TRUE(s.timesShown);
  // One word carries both times: in 0x07D003E8 the high half 0x07D0 is the interval 2000 and the
  // low half 0x03E8 is the exposure 1000.
  EXPECT_EQ(s.exposure, 1000);
  EXPECT_EQ(s.interval, 2000);
  EXPECT_TRUE(s.parameterShown);
  EXPECT_EQ(s.parameter, 5);
  // The parameter comes from a fresh read of the trigger mode register.
  EXPECT_EQ(bus.reads,
            (std::vector<uint32_t>{0xF0F00404, 0xF0F00530, 0xF0F00830, 0xF2F10114, 0xF0F00830}));
}

TEST(TriggerSetup, ExternalOtherModeShowsNoTimes) {
  FakeRegisters bus;
  // The digit 0 after 0x82 marks the external source, 3 is the mode and 0xC8 the parameter 200.
  // Mode 3 is third in the list, hence selection 2.
  bus.values = {{0xF0F00404, 0x00080000}, {0xF0F00530, 0x0000D001}, {0xF0F00830, 0x820300C8}};
  const TriggerSetup s = ReadTriggerSetup(bus, CameraVersion::k131);
  EXPECT_EQ(s.kind, TriggerKind::kExternal);
  EXPECT_EQ(s.selection, 2);
  EXPECT_FALSE(s.timesShown);
  EXPECT_EQ(s.parameter, 200);
}

TEST(TriggerSetup, A130CameraAsksTheVendorRegister) {
  FakeRegisters bus;
  bus.values = {{0xF0F00404, 0x00080000},
                {0xF0F00530, 0x0000D001},
                {0xF0F00830, 0x820F0009},
                {0xF2F10104, 0x00000002}};
  // On a 1.30 camera bit 1 of 0xF2F10104 picks the kind, not the source digit of the mode
  // register: 0x820F0009 has the external digit 0, but the vendor word 2 makes it software.
  TriggerSetup s = ReadTriggerSetup(bus, CameraVersion::k130);
  EXPECT_EQ(s.kind, TriggerKind::kSoftware);
  EXPECT_FALSE(s.softwareListShown);
  EXPECT_FALSE(s.parameterShown);

  bus.values[0xF2F10104] = 0xFFFFFFFD;  // bit 1 clear: external
  bus.values[0xF0F00830] = 0x820E0005;
  bus.values[0xF2F10114] = 0x07D003E8;
  s = ReadTriggerSetup(bus, CameraVersion::k130);
  EXPECT_EQ(s.kind, TriggerKind::kExternal);
  EXPECT_EQ(s.selection, 0);  // mode 14 is not offered by this inquiry
  // The mode register says 14 and the times register is filled, but the selection fell back to
  // mode 0 and the times stay hidden. The parameter is still taken from the mode register's low
  // bits.
  EXPECT_FALSE(s.timesShown);
  EXPECT_EQ(s.parameter, 5);
}

TEST(TriggerEdits, EnabledEditsAndCaptionPerMode) {
  struct Case {
    TriggerKind kind;
    uint32_t mode;
    // Expected enabled state of the parameter, exposure and interval edits, in that order.
    bool p, e, i;
    const char* caption;
  };
  const Case cases[] = {
      {TriggerKind::kExternal, 0, false, false, false, nullptr},
      {TriggerKind::kExternal, 1, false, false, false, nullptr},
      {TriggerKind::kExternal, 14, true, true, true, "# of image"},
      {TriggerKind::kExternal, 3, true, false, false, "Parameter"},
      {TriggerKind::kExternal, 15, true, false, false, "Parameter"},
      {TriggerKind::kSoftware, 0, false, false, false, nullptr},
      {TriggerKind::kSoftware, 15, true, false, false, "Parameter"},
      {TriggerKind::kOff, 3, false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    const TriggerEdits e = TriggerModeEdits(c.kind, c.mode);
    EXPECT_EQ(e.parameter, c.p) << c.mode;
    EXPECT_EQ(e.exposure, c.e) << c.mode;
    EXPECT_EQ(e.interval, c.i) << c.mode;
    // A null caption means that the mode supplies no label text. Other captions are compared by
    // content, because EXPECT_EQ on two char pointers would compare addresses.
    if (c.caption) {
      EXPECT_STREQ(e.caption, c.caption) << c.mode;
    } else {
      EXPECT_EQ(e.caption, nullptr) << c.mode;
    }
  }
}

TEST(EnableExternal, WordsWritten) {
  struct Case {
    CameraVersion version;
    uint32_t mode;
    TriggerTexts texts;
    // Comparing the whole vector pins the order of the writes as well as their words.
    Writes writes;
  };
  // The mode word is 0x82000000 | mode << 16 | parameter, so mode 14 with "5" gives 0x820E0005. It
  // goes out last, after the times word that mode 14 needs. That word is interval << 16 |
  // exposure: interval 1 and exposure 64000 give 0x0001FA00. On a 1.30 camera a write to
  // 0xF2F10104 precedes the others.
  const Case cases[] = {
      {CameraVersion::k131,
       14,
       {"5", "1000", "2000"},
       {{0xF0F00834, 0x82000000}, {0xF2F10114, 0x07D003E8}, {0xF0F00830, 0x820E0005}}},
      {CameraVersion::k131,
       3,
       {"255", "", ""},
       {{0xF0F00834, 0x82000000}, {0xF0F00830, 0x820300FF}}},
      {CameraVersion::k131, 2, {"2", "", ""}, {{0xF0F00834, 0x82000000}, {0xF0F00830, 0x82020002}}},
      // Modes 0 and 1 take no parameter, whatever the edit holds.
      {CameraVersion::k131,
       0,
       {"300", "", ""},
       {{0xF0F00834, 0x82000000}, {0xF0F00830, 0x82000000}}},
      {CameraVersion::k131, 1, {"", "", ""}, {{0xF0F00834, 0x82000000}, {0xF0F00830, 0x82010000}}},
      {CameraVersion::k130,
       15,
       {"9", "", ""},
       {{0xF2F10104, 8000}, {0xF0F00834, 0x82000000}, {0xF0F00830, 0x820F0009}}},
      {CameraVersion::k131,
       14,
       {"1", "64000", "1"},
       {{0xF0F00834, 0x82000000}, {0xF2F10114, 0x0001FA00}, {0xF0F00830, 0x820E0001}}},
  };
  for (const Case& c : cases) {
    FakeRegisters bus;
    // Null means that the texts were accepted; a refusal returns the message to show.
    EXPECT_EQ(EnableExternalTrigger(bus, c.version, c.mode, c.texts), nullptr) << c.mode;
    EXPECT_EQ(bus.writes, c.writes) << c.mode;
  }
}

TEST(EnableExternal, OutOfRangeIsRefusedAndNothingWritten) {
  struct Case {
    uint32_t mode;
    TriggerTexts texts;
    const char* message;
  };
  const char* parameter = "\"Parameter\" range is 2 ~ 255\n";
  const char* images = "\"# of image\" range is 1 ~ 15\n";
  const char* exposure = "\"Exposure time\" range is 1 ~ 64000\n";
  const char* interval = "\"Exposure time interval\" range is 1 ~ 64000\n";
  // Parameter limits depend on the mode: 1 to 15 for mode 14, 2 to 255 for modes 3, 4 and 15 here.
  // Text without digits, such as "abc", gets the same range message as a number that is too small.
  const Case cases[] = {
      {3, {"300", "", ""}, parameter},      {3, {"1", "", ""}, parameter},
      {15, {"256", "", ""}, parameter},     {4, {"abc", "", ""}, parameter},
      {14, {"16", "1000", "2000"}, images}, {14, {"0", "1000", "2000"}, images},
      {14, {"5", "0", "2000"}, exposure},   {14, {"5", "64001", "2000"}, exposure},
      {14, {"5", "1000", "0"}, interval},   {14, {"5", "1000", "-7"}, interval},
      {14, {"16", "0", "0"}, images},  // the first failed check speaks
  };
  // Both versions run because a 1.30 camera starts with an extra vendor write, and the checks have
  // to come before that one too.
  for (CameraVersion version : {CameraVersion::k131, CameraVersion::k130}) {
    for (const Case& c : cases) {
      FakeRegisters bus;
      EXPECT_STREQ(EnableExternalTrigger(bus, version, c.mode, c.texts), c.message)
          << c.mode << " " << c.texts.parameter;
      EXPECT_TRUE(bus.writes.empty()) << c.mode << " " << c.texts.parameter;
    }
  }
}

TEST(EnableSoftware, WordsWritten) {
  FakeRegisters bus;
  // Mode 0 takes no parameter, so "77" is neither checked nor written and the low bits stay 0.
  EXPECT_EQ(EnableSoftwareTrigger(bus, CameraVersion::k131, 0, "77"), nullptr);
  EXPECT_EQ(bus.writes, (Writes{{0xF0F00834, 0x82000000}, {0xF0F00830, 0x82E00000}}));

  bus.writes.clear();
  EXPECT_EQ(EnableSoftwareTrigger(bus, CameraVersion::k131, 15, "2"), nullptr);
  EXPECT_EQ(bus.writes, (Writes{{0xF0F00834, 0x82000000}, {0xF0F00830, 0x82EF0002}}));

  FakeRegisters old;
  // The vendor register is read, changed and written back: 5 with bit 1 added gives 7, so the bits
  // already set survive. This path does not write 0xF0F00834, unlike the 1.31 one.
  old.values[0xF2F10104] = 0x00000005;
  EXPECT_EQ(EnableSoftwareTrigger(old, CameraVersion::k130, 15, "255"), nullptr);
  EXPECT_EQ(old.writes, (Writes{{0xF2F10104, 0x00000007}, {0xF0F00830, 0x82EF00FF}}));
}

TEST(EnableSoftware, Mode15ParameterOutOfRange) {
  // An empty edit is refused in mode 15 just like 1 and 256, the values next to the limits.
  for (const char* text : {"1", "256", ""}) {
    FakeRegisters bus;
    EXPECT_STREQ(EnableSoftwareTrigger(bus, CameraVersion::k131, 15, text),
                 "\"Parameter\" range is 2 ~ 255\n");
    EXPECT_TRUE(bus.writes.empty());
  }
}

TEST(TriggerOff, ExternalWritesTheSelectedModeWithoutChecks) {
  FakeRegisters bus;
  // Switching off sends the same sequence as switching on, times included, but with bit 25 clear
  // in the mode word: 0x800E0005 instead of 0x820E0005.
  ExternalTriggerOff(bus, 14, {"5", "1000", "2000"});
  EXPECT_EQ(bus.writes,
            (Writes{{0xF0F00834, 0x82000000}, {0xF2F10114, 0x07D003E8}, {0xF0F00830, 0x800E0005}}));
  bus.writes.clear();
  ExternalTriggerOff(bus, 1, {"99", "", ""});
  EXPECT_EQ(bus.writes, (Writes{{0xF0F00834, 0x82000000}, {0xF0F00830, 0x80010000}}));
  bus.writes.clear();
  // Enabling refuses 300 in this mode; here it passes through as 0x12C.
  ExternalTriggerOff(bus, 3, {"300", "", ""});
  EXPECT_EQ(bus.writes, (Writes{{0xF0F00834, 0x82000000}, {0xF0F00830, 0x8003012C}}));
}

TEST(TriggerOff, UncheckedValuesStayInTheirFields) {
  FakeRegisters bus;
  // The parameter is cut to its 12 bits, so -1 becomes 0xFFF and cannot spill into the mode digit
  // 3 above it.
  ExternalTriggerOff(bus, 3, {"-1", "", ""});
  EXPECT_EQ(bus.writes.back(), Write(0xF0F00830, 0x80030FFF));
  bus.writes.clear();
  // Each time is cut to 16 bits: exposure -1 becomes 0xFFFF, and interval 70000, which is 0x11170,
  // becomes 0x1170. Without the cut, the sign bits of the exposure would overwrite the interval.
  ExternalTriggerOff(bus, 14, {"5", "-1", "70000"});
  EXPECT_EQ(bus.writes[1], Write(0xF2F10114, 0x1170FFFF));
  EXPECT_EQ(bus.writes[2], Write(0xF0F00830, 0x800E0005));
}

TEST(TriggerOff, Software) {
  FakeRegisters bus;
  // The software source digit E stays in the word while bit 25 is clear; mode and parameter are
  // written as 0.
  SoftwareTriggerOff(bus);
  EXPECT_EQ(bus.writes, (Writes{{0xF0F00834, 0x82000000}, {0xF0F00830, 0x80E00000}}));
}

TEST(FireSoftwareTrigger, OnlyWhenTheCameraIsReady) {
  FakeRegisters bus;
  FireSoftwareTrigger(bus, CameraVersion::k131);
  EXPECT_EQ(bus.writes, (Writes{{0xF0F0062C, 0x80000000}}));
  // This empties only the log of writes. The fake register still holds the 0x80000000 just
  // written, and its top bit is what marks the camera as busy for the next call.
  bus.writes.clear();
  FireSoftwareTrigger(bus, CameraVersion::k131);  // still busy with the last one
  EXPECT_TRUE(bus.writes.empty());
}

TEST(FireSoftwareTrigger, A130CameraFiresOnRead) {
  FakeRegisters bus;
  // The read itself is the trigger, so it must not be dropped as unused or repeated. No ready
  // check comes before it: the vendor register is the sole access.
  FireSoftwareTrigger(bus, CameraVersion::k130);
  EXPECT_EQ(bus.reads, (std::vector<uint32_t>{0xF2F10108}));
  EXPECT_TRUE(bus.writes.empty());
}

TEST(TriggerMessages, RefusedClicksOnTheOtherBox) {
  // The comparison covers the full text, including the closing line break.
  EXPECT_STREQ(kMsgSoftwareChecked, "Software trigger Checked\n");
  EXPECT_STREQ(kMsgExternalChecked, "External trigger Checked\n");
}

}  // namespace
