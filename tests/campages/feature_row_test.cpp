// Feature rows of both camera pages, the white balance pair and the register box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_camera.h"
#include "feature_row.h"
#include "messages.h"
#include "resource.h"

namespace {

using namespace campages;
using campages_test::FakeFeatures;
using campages_test::FakeRegisters;
using campages_test::Write;

// The same bits as the driver's FEATURE_FLAG_AUTO_AVAILABLE, FEATURE_FLAG_AUTO and
// FEATURE_FLAG_ONE_PUSH, written out as numbers so that a change to those constants can't pass
// unnoticed here.
constexpr uint32_t kAvail = 0x80000000, kAuto = 0x40000000, kOnePush = 0x04000000;

// Builds a row as if the driver had already answered, so a test can start from a known state
// without a bus read. With initialised left false, the row is one that no refresh has shown yet.
FeatureRow Row(int32_t minimum, int32_t maximum, int32_t value, uint32_t flags,
               bool initialised = false) {
  FeatureRow row;
  row.valid = true;
  row.initialised = initialised;
  row.minimum = minimum;
  row.maximum = maximum;
  row.value = value;
  row.flags = flags;
  return row;
}

// One row goes through a successful reload and then a failed read. The failure has to clear valid,
// or the page would go on showing the first feature's numbers for one the camera lacks.
TEST(FeatureRows, ReadKeepsTheRecordOnlyWhenTheDriverAnswers) {
  FakeFeatures bus;
  bus.Offer(0, 1, 255, 128, kAvail | kAuto);
  FeatureRow row;
  // Set beforehand so that the false expected below must come from ReloadFeatureRow and not from
  // the row's starting state.
  row.initialised = true;
  ReloadFeatureRow(bus, 0, row);
  EXPECT_TRUE(row.valid);
  EXPECT_FALSE(row.initialised);
  EXPECT_EQ(row.minimum, 1);
  EXPECT_EQ(row.maximum, 255);
  EXPECT_EQ(row.value, 128);
  EXPECT_EQ(row.flags, kAvail | kAuto);
  ReadFeatureRow(bus, 9, row);  // not offered
  EXPECT_FALSE(row.valid);
  // Exactly one query for each call, in call order, and the failed one is not retried.
  EXPECT_EQ(bus.gets, (std::vector<uint32_t>{0, 9}));
}

TEST(FeatureRows, InvalidRowShowsDisabledWithZeroRange) {
  for (RowStyle style :
       {RowStyle::kCameraControl, RowStyle::kVideoProcAmp, RowStyle::kWhiteBalance}) {
    FeatureRow row;
    const FeatureRowView v = RefreshFeatureRow(row, style);
    EXPECT_FALSE(v.trackbarEnabled);
    // autoEnabled is an optional, and an empty one does not equal false. This therefore demands an
    // explicit order to disable the box, not merely no order.
    EXPECT_EQ(v.autoEnabled, false);
    EXPECT_EQ(v.minText, "0");
    EXPECT_EQ(v.maxText, "0");
    EXPECT_FALSE(v.showValues);
    // The other two styles have no one-push button, so their views must leave the optional empty.
    EXPECT_EQ(v.onePushEnabled.has_value(), style == RowStyle::kWhiteBalance);
    if (style == RowStyle::kWhiteBalance) {
      EXPECT_EQ(v.onePushEnabled, false);
    }
  }
}

TEST(FeatureRows, ValidRowShowsRangeAndValue) {
  FeatureRow row = Row(16, 4095, 300, 0);
  const FeatureRowView v = RefreshFeatureRow(row, RowStyle::kCameraControl);
  EXPECT_TRUE(v.showValues);
  EXPECT_EQ(v.minText, "16");
  EXPECT_EQ(v.maxText, "4095");
  EXPECT_EQ(v.valueTexts[0], "300");
  EXPECT_EQ(v.trackbars[0].rangeMin, 16);
  EXPECT_EQ(v.trackbars[0].rangeMax, 4095);
  EXPECT_EQ(v.trackbars[0].position, 300);
  // The refresh itself marks the row as shown. That is why it takes a row it can change, and why a
  // second refresh of the same row can give a different view.
  EXPECT_TRUE(row.initialised);
}

// How AUTO box and trackbar follow automatic mode, by page, before and after the first refresh.
TEST(FeatureRows, AutoBoxAndTrackbarByStyle) {
  struct Case {
    const char* what;
    RowStyle style;
    bool initialised;
    uint32_t flags;
    bool trackbar;
    std::optional<bool> autoEnabled, autoChecked;
  };
  // An empty optional tells the page to leave that property of the control as it is.
  const std::optional<bool> leave;
  // The first refresh decides whether the AUTO box is enabled, from kAvail; later ones leave that
  // alone and only follow kAuto. Without kAvail the first refresh ignores kAuto: "vpa new no auto"
  // has kAuto alone, yet its trackbar is enabled and its check mark left. The trackbar in
  // automatic mode differs by style: camera control enables it at first and disables it later,
  // video proc amp does the reverse, and white balance disables it both times.
  const Case cases[] = {
      {"cc new auto", RowStyle::kCameraControl, false, kAvail | kAuto, true, true, true},
      {"cc new manual", RowStyle::kCameraControl, false, kAvail, true, true, false},
      {"cc new no auto", RowStyle::kCameraControl, false, 0, true, false, leave},
      {"cc shown auto", RowStyle::kCameraControl, true, kAvail | kAuto, false, leave, true},
      {"cc shown manual", RowStyle::kCameraControl, true, kAvail, true, leave, false},
      {"vpa new auto", RowStyle::kVideoProcAmp, false, kAvail | kAuto, false, true, true},
      {"vpa new manual", RowStyle::kVideoProcAmp, false, kAvail, true, true, false},
      {"vpa new no auto", RowStyle::kVideoProcAmp, false, kAuto, true, false, leave},
      {"vpa shown auto", RowStyle::kVideoProcAmp, true, kAvail | kAuto, true, leave, true},
      {"vpa shown manual", RowStyle::kVideoProcAmp, true, 0, true, leave, false},
      {"wb new auto", RowStyle::kWhiteBalance, false, kAvail | kAuto, false, true, true},
      {"wb new no auto", RowStyle::kWhiteBalance, false, 0, true, false, leave},
      {"wb shown auto", RowStyle::kWhiteBalance, true, kAuto, false, leave, true},
      {"wb shown manual", RowStyle::kWhiteBalance, true, 0, true, leave, false},
  };
  for (const Case& c : cases) {
    FeatureRow row = Row(0, 1023, 512, c.flags, c.initialised);
    const FeatureRowView v = RefreshFeatureRow(row, c.style);
    EXPECT_EQ(v.trackbarEnabled, c.trackbar) << c.what;
    // Two optionals are equal when both are empty or both hold the same value, so the "leave"
    // cases are checked as strictly as the others.
    EXPECT_EQ(v.autoEnabled, c.autoEnabled) << c.what;
    EXPECT_EQ(v.autoChecked, c.autoChecked) << c.what;
  }
}

// The value word holds both settings: 0x02BC01F4 has red in its low half (0x01F4 = 500) and blue
// in its high half (0x02BC = 700). Both trackbars share the one range of the row.
TEST(FeatureRows, WhiteBalanceShowsRedAndBlue) {
  FeatureRow row = Row(0, 1023, int32_t(0x02BC01F4), kAvail | kOnePush);
  const FeatureRowView v = RefreshFeatureRow(row, RowStyle::kWhiteBalance);
  EXPECT_EQ(v.trackbars[0].position, 500);
  EXPECT_EQ(v.trackbars[1].position, 700);
  EXPECT_EQ(v.trackbars[1].rangeMax, 1023);
  EXPECT_EQ(v.valueTexts[0], "500");
  EXPECT_EQ(v.valueTexts[1], "700");
  EXPECT_EQ(v.onePushEnabled, true);
  // Without the one-push flag the button is disabled explicitly; the optional still holds a value.
  row.flags = kAvail;
  EXPECT_EQ(RefreshFeatureRow(row, RowStyle::kWhiteBalance).onePushEnabled, false);
}

TEST(FeatureRows, RangesATrackbarCannotHoldAreShownFromTheMinimum) {
  struct Case {
    int32_t minimum, maximum, value;
    int32_t rangeMin, rangeMax, position;
  };
  // A range that fits 0..65535 is used unchanged. Any other is shifted to start at 0 and cut at
  // 65535: for -100..100 the value -50 lands at -50 + 100 = 50, and for 70000..80000 the value
  // 75000 lands at 5000. For the full 32-bit range the offset of 0 is 2147483648, more than an
  // int32_t holds, so the subtraction needs a wider type. When minimum is above maximum, range and
  // position all collapse to the minimum.
  const Case cases[] = {
      {0, 65535, 65535, 0, 65535, 65535},          // fits as it is
      {10, 20, 25, 10, 20, 20},                    // a value past the range is clamped
      {-100, 100, -50, 0, 200, 50},                // signed range
      {0, 100000, 70000, 0, 65535, 65535},         // wider than a trackbar
      {70000, 80000, 75000, 0, 10000, 5000},       // above 65535
      {INT32_MIN, INT32_MAX, 0, 0, 65535, 65535},  // the whole 32-bit range
      {50, 10, 30, 50, 50, 50},                    // minimum above maximum
  };
  for (const Case& c : cases) {
    FeatureRow row = Row(c.minimum, c.maximum, c.value, 0);
    const FeatureRowView v = RefreshFeatureRow(row, RowStyle::kCameraControl);
    EXPECT_EQ(v.trackbars[0].rangeMin, c.rangeMin) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(v.trackbars[0].rangeMax, c.rangeMax) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(v.trackbars[0].position, c.position) << c.minimum << ".." << c.maximum;
    // The texts keep the camera's numbers.
    EXPECT_EQ(v.minText, std::to_string(c.minimum));
    EXPECT_EQ(v.maxText, std::to_string(c.maximum));
    EXPECT_EQ(v.valueTexts[0], std::to_string(c.value));
  }
  // The way back adds the minimum again for a shifted range: 50 + -100 = -50, and 10000 + 70000 =
  // 80000. Both directions must agree on when a range is shifted, or a release would write a value
  // other than the one shown.
  EXPECT_EQ(ValueOfTrackbar(Row(-100, 100, 0, 0), 50), -50);
  EXPECT_EQ(ValueOfTrackbar(Row(70000, 80000, 0, 0), 10000), 80000);
  EXPECT_EQ(ValueOfTrackbar(Row(0, 4095, 0, 0), 0x10123), 0x123);  // low 16 bits
}

// A one-push flag still set in the row must not go out with an ordinary value change, since it
// would ask the camera for an adjustment along with the new value.
TEST(FeatureRows, TrackbarReleaseWritesTheValueWithoutOnePush) {
  for (RowStyle style : {RowStyle::kCameraControl, RowStyle::kVideoProcAmp}) {
    FakeFeatures bus;
    // The fake does not store what SetFeature gets, so the read-back answers from this entry; it
    // holds 400 to act as a camera that took the value.
    bus.Offer(11, 0, 1000, 400, kAvail);
    FeatureRow row = Row(0, 1000, 10, kAvail | kOnePush, true);
    const FeatureAction a = OnTrackbarReleased(bus, 11, row, 400, style);
    EXPECT_EQ(a.message, nullptr);
    EXPECT_TRUE(a.refresh);
    EXPECT_EQ(a.valueText, "400");
    // ASSERT stops the test here when nothing was written, because the next lines index sets[0].
    ASSERT_EQ(bus.sets.size(), 1u);
    EXPECT_EQ(bus.sets[0].id, 11u);
    EXPECT_EQ(bus.sets[0].value, 400);
    EXPECT_EQ(bus.sets[0].flags, kAvail);
    EXPECT_EQ(bus.gets, (std::vector<uint32_t>{11}));  // read back
  }
}

// The camera owns the value while kAuto is set, so a release is dropped before any write: no
// refresh, no text for the edit box, and the row keeps its 10.
TEST(FeatureRows, TrackbarOfARowInAutomaticModeChangesNothing) {
  FakeFeatures bus;
  FeatureRow row = Row(0, 1000, 10, kAvail | kAuto, true);
  const FeatureAction a = OnTrackbarReleased(bus, 0, row, 400, RowStyle::kVideoProcAmp);
  EXPECT_FALSE(a.refresh);
  EXPECT_FALSE(a.valueText.has_value());
  EXPECT_TRUE(bus.sets.empty());
  EXPECT_EQ(row.value, 10);
}

TEST(FeatureRows, FailedWriteOnEachPage) {
  FakeFeatures bus;
  // Negative as a signed number, which is what marks an HRESULT as a failure.
  bus.setResult = int32_t(0x80004005);  // E_FAIL
  // The camera holds 7 while the row holds 10, so a read-back can be told from the row's old value
  // and from the 20 that was asked for.
  bus.Offer(10, 0, 1000, 7, kAvail);
  FeatureRow row = Row(0, 1000, 10, kAvail, true);
  FeatureAction a = OnTrackbarReleased(bus, 10, row, 20, RowStyle::kCameraControl);
  EXPECT_STREQ(a.message, "Check Feature Failed\n");
  EXPECT_FALSE(a.refresh);
  // On the camera control page a failed write ends the action, with no read-back.
  EXPECT_TRUE(bus.gets.empty());

  a = OnAutoClicked(bus, 10, row, true, RowStyle::kCameraControl);
  EXPECT_STREQ(a.message, "Check Auto Failed\n");

  // The video proc amp page says so itself and shows what the camera holds.
  row = Row(0, 1000, 10, kAvail, true);
  a = OnTrackbarReleased(bus, 10, row, 20, RowStyle::kVideoProcAmp);
  EXPECT_STREQ(a.message, "Feature Set Failed\n");
  EXPECT_TRUE(a.refresh);
  // The 7 comes from the camera: the refused 20 does not stay in the row.
  EXPECT_EQ(row.value, 7);
}

// A row that no read has filled has no value worth sending, so applying it is a silent no-op
// without a message.
TEST(FeatureRows, InvalidRowIsNotWritten) {
  FakeFeatures bus;
  FeatureRow row;
  const FeatureAction a = ApplyFeatureRow(bus, 0, row, RowStyle::kVideoProcAmp);
  EXPECT_EQ(a.message, nullptr);
  EXPECT_FALSE(a.refresh);
  EXPECT_TRUE(bus.sets.empty());
}

TEST(FeatureRows, AutoClick) {
  FakeFeatures bus;
  // The camera's value, 55, differs from the row's 30, which shows below which of the two each
  // click sends.
  bus.Offer(9, 0, 100, 55, kAvail | kAuto);
  FeatureRow row = Row(0, 100, 30, kAvail, true);
  OnAutoClicked(bus, 9, row, true, RowStyle::kCameraControl);
  ASSERT_EQ(bus.sets.size(), 1u);
  EXPECT_EQ(bus.sets[0].flags, kAvail | kAuto);
  // Checking the box sends the row's own value along with the automatic flag.
  EXPECT_EQ(bus.sets[0].value, 30);

  // Unchecking first takes the value the camera reached by itself.
  OnAutoClicked(bus, 9, row, false, RowStyle::kCameraControl);
  ASSERT_EQ(bus.sets.size(), 2u);
  EXPECT_EQ(bus.sets[1].flags, kAvail);
  // The record just read carries kAuto as well, so the flag must be cleared after the read and not
  // before it, or the write would switch automatic mode on again.
  EXPECT_EQ(bus.sets[1].value, 55);
}

TEST(WhiteBalance, ValueWord) {
  EXPECT_EQ(WhiteBalanceValue(500, 700), 0x02BC01F4u);
  EXPECT_EQ(WhiteBalanceValue(0xFFFF, 0), 0x0000FFFFu);
  FakeFeatures bus;
  FeatureRow row = Row(0, 1023, 0, kAvail, true);
  // Only the low 16 bits of a position count. If bit 16 of 0x10000 | 500 got through, it would
  // land in the blue half of the word.
  OnWhiteBalanceReleased(bus, row, 0x10000 | 500, 700);
  ASSERT_EQ(bus.sets.size(), 1u);
  EXPECT_EQ(bus.sets[0].id, 3u);
  EXPECT_EQ(uint32_t(bus.sets[0].value), 0x02BC01F4u);
}

// One push and automatic mode exclude each other in the word sent: kAuto is dropped, kOnePush
// stays, and the red and blue values go along unchanged.
TEST(WhiteBalance, OnePushLeavesAutomaticMode) {
  FakeFeatures bus;
  FeatureRow row = Row(0, 1023, 0x02BC01F4, kAvail | kAuto | kOnePush, true);
  EXPECT_EQ(StartOnePush(bus, row), nullptr);
  ASSERT_EQ(bus.sets.size(), 1u);
  EXPECT_EQ(bus.sets[0].id, 3u);
  EXPECT_EQ(bus.sets[0].flags, kAvail | kOnePush);
  EXPECT_EQ(uint32_t(bus.sets[0].value), 0x02BC01F4u);
  bus.setResult = -1;
  EXPECT_STREQ(StartOnePush(bus, row), "Feature Set Failed\n");
}

// The reset is a single write; no feature is set one by one.
TEST(Defaults, InitializeRegister) {
  FakeRegisters bus;
  ResetToDefaults(bus);
  EXPECT_EQ(bus.writes, (std::vector<Write>{{0xF0F00000, 0x80000001}}));
}

TEST(RegisterBox, ReadShowsEightLowerCaseDigits) {
  FakeRegisters bus;
  bus.values[0xF0F00400] = 0xABC00003;
  const RegisterBoxResult r = ReadRegisterBox(bus, "F0F00400");
  EXPECT_EQ(r.message, nullptr);
  EXPECT_EQ(r.valueText, "abc00003");
  EXPECT_EQ(bus.reads, (std::vector<uint32_t>{0xF0F00400}));
  // A small value is padded with zeros to eight digits, and the address may be typed in lower
  // case.
  bus.values[0xF0000400] = 0x12;
  EXPECT_EQ(ReadRegisterBox(bus, "f0000400").valueText, "00000012");
}

TEST(RegisterBox, WriteShowsTheValueWritten) {
  FakeRegisters bus;
  const RegisterBoxResult r = WriteRegisterBox(bus, "F0F00618", "80000000");
  EXPECT_EQ(r.message, nullptr);
  EXPECT_EQ(r.valueText, "80000000");
  EXPECT_EQ(bus.writes, (std::vector<Write>{{0xF0F00618, 0x80000000}}));
  bus.writes.clear();
  // A short address is used as it stands, with no base added: "624" is 0x624. The text shown is
  // made anew from the number, so "aBc" comes back as "00000abc".
  EXPECT_EQ(WriteRegisterBox(bus, "624", "aBc").valueText, "00000abc");
  EXPECT_EQ(bus.writes, (std::vector<Write>{{0x624, 0xABC}}));
}

TEST(RegisterBox, AnythingButOneToEightHexDigitsIsRefused) {
  // Several of these would get through strtoul in base 16, which skips leading blanks, takes a
  // sign or a 0x prefix and stops quietly at the first other character. The check therefore has to
  // cover the whole text.
  const char* refused[] = {"",          "123456789", "0x10", "F0F0 0400",  " F0",
                           "F0F00400 ", "G",         "-1",   "F0F00400\n", "12h"};
  for (const char* text : refused) {
    FakeRegisters bus;
    RegisterBoxResult r = ReadRegisterBox(bus, text);
    EXPECT_STREQ(r.message, "\"Register Address\" must be 1 ~ 8 hexadecimal digits\n") << text;
    EXPECT_FALSE(r.valueText.has_value());
    r = WriteRegisterBox(bus, text, "00000001");
    EXPECT_STREQ(r.message, "\"Register Address\" must be 1 ~ 8 hexadecimal digits\n") << text;
    // The address is good here, so the refusal can only come from the value.
    r = WriteRegisterBox(bus, "F0F00618", text);
    EXPECT_STREQ(r.message, "\"Register Value\" must be 1 ~ 8 hexadecimal digits\n") << text;
    EXPECT_FALSE(r.valueText.has_value());
    // Both texts are checked before the bus is used, so a refused entry causes no access at all.
    EXPECT_TRUE(bus.reads.empty()) << text;
    EXPECT_TRUE(bus.writes.empty()) << text;
  }
}

TEST(RowTables, ControlsOfEachRow) {
  struct Ids {
    uint32_t feature;
    int trackbar, edit, autoBox, minStatic, maxStatic;
  };
  // Each entry gives the feature id, then the trackbar, edit, AUTO box, minimum and maximum
  // control ids. The order of entries is that of the row tables, so a new row has to go in at the
  // same place in both.
  const Ids cc[] = {{11, 3027, 3028, 3029, 3115, 3116}, {10, 3030, 3031, 3032, 3090, 3091},
                    {9, 3036, 3037, 3038, 3098, 3099},  {12, 3039, 3040, 3041, 3102, 3103},
                    {13, 3042, 3043, 3044, 3106, 3107}, {15, 3045, 3046, 3047, 3110, 3111}};
  const Ids vpa[] = {{0, 3067, 3068, 3069, 3086, 3087}, {8, 3070, 3071, 3072, 3088, 3089},
                     {1, 3073, 3074, 3075, 3092, 3093}, {4, 3076, 3077, 3078, 3096, 3097},
                     {5, 3079, 3080, 3081, 3100, 3101}, {2, 3082, 3083, 3084, 3104, 3105},
                     {6, 3048, 3049, 3050, 3108, 3109}, {7, 3033, 3034, 3035, 3094, 3095}};
  auto same = [](const FeatureRowControls& row, const Ids& ids) {
    EXPECT_EQ(row.featureId, ids.feature) << row.name;
    EXPECT_EQ(row.trackbar, ids.trackbar) << row.name;
    EXPECT_EQ(row.edit, ids.edit) << row.name;
    EXPECT_EQ(row.autoBox, ids.autoBox) << row.name;
    EXPECT_EQ(row.minStatic, ids.minStatic) << row.name;
    EXPECT_EQ(row.maxStatic, ids.maxStatic) << row.name;
  };
  // The loop bounds repeat the table lengths, so a row added to a table goes unchecked until the
  // bound grows too.
  for (int i = 0; i < 6; ++i) same(kCameraControlRows[i], cc[i]);
  for (int i = 0; i < 8; ++i) same(kVideoProcAmpRows[i], vpa[i]);
  // The row table has room for one trackbar and one edit, so the blue pair and the one-push button
  // have ids of their own.
  same(kWhiteBalanceRow, {3, 3058, 3059, 3062, 3112, 3113});
  EXPECT_EQ(IDC_WB_BLUE_TRACK, 3060);
  EXPECT_EQ(IDC_WB_BLUE_EDIT, 3061);
  EXPECT_EQ(IDC_WB_ONE_PUSH, 3114);
}

}  // namespace
