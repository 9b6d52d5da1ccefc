// What the filter's property page decides: buttons of values, values of buttons, gain labels,
// and the controls read into and shown from the page's copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "page_rules.h"
#include "resource.h"

namespace {

using namespace tarvik;

// Controls as a dialog keeps them: check states, trackbar positions clamped to the range set,
// label texts, enabled states, and a log of what was done in which order.
class FakeControls final : public PageControls {
 public:
  // Check states live in one set shared by radio buttons and check boxes. The tests also fill it
  // directly, which allows states CheckRadio would not leave, such as two buttons of one group
  // checked at once.
  bool IsChecked(int id) const override { return checked.count(id) != 0; }
  // A trackbar that was never positioned reads as 0, so reading untouched controls puts 0 into the
  // gains.
  int32_t Position(int trackbar) const override {
    auto it = positions.find(trackbar);
    return it == positions.end() ? 0 : it->second;
  }
  // Clears the run of ids from first to last, then checks id without asking whether it lies in
  // that run. An id of 0 leaves the whole group unchecked. A button outside the run is not cleared
  // here and needs its own Check call.
  void CheckRadio(const RadioGroup& group, int id) override {
    for (int i = group.first; i <= group.last; ++i) checked.erase(i);
    if (id) checked.insert(id);
    // Logged as the group's first id and then the id checked, so "radio 1004 1007" means that 1007
    // was chosen in the group starting at 1004.
    log.push_back("radio " + std::to_string(group.first) + " " + std::to_string(id));
  }
  void Check(int id, bool on) override {
    if (on) {
      checked.insert(id);
    } else {
      checked.erase(id);
    }
    log.push_back("check " + std::to_string(id) + " " + std::to_string(on));
  }
  // Passes the value through SetPosition and SetLabel, so the position is clamped while the label
  // keeps the full value. Those two do not log, which leaves one log entry per slider.
  void InitGainSlider(int trackbar, int label, int32_t value) override {
    ranged.insert(trackbar);
    SetPosition(trackbar, value);
    SetLabel(label, value);
    log.push_back("slider " + std::to_string(trackbar));
  }
  void SetPosition(int trackbar, int32_t value) override {
    // The clamp is what makes position and copy differ: a gain of 1000 is stored as 300.
    positions[trackbar] = std::clamp<int32_t>(value, 0, kGainMax);
  }
  // The text comes from the value as given, not from the clamped position, so a gain of 1000 reads
  // "10.00" beside a slider at 300.
  void SetLabel(int label, int32_t value) override { labels[label] = GainLabel(value); }
  void Enable(int id, bool on) override { enabled[id] = on; }

  std::set<int> checked;
  std::map<int, int32_t> positions;
  // Trackbars that went through InitGainSlider. A plain SetPosition leaves this empty, which tells
  // moving a slider from setting it up.
  std::set<int> ranged;
  std::map<int, std::string> labels;
  std::map<int, bool> enabled;
  std::vector<std::string> log;
};

// The copy's fields in the SetSettings order: data bits, Bayer, pattern, one-push, algorithm,
// red, green, blue gains.
TEST(PageButtons, DataBitsBothWays) {
  const struct {
    int32_t bits;
    int button;
  } rows[] = {{16, IDC_BITS16}, {10, IDC_BITS10}, {12, IDC_BITS12}, {14, IDC_BITS14}};
  for (const auto& r : rows) {
    EXPECT_EQ(DataBitsButton(r.bits), r.button) << r.bits;
    EXPECT_EQ(DataBitsFromButton(r.button), r.bits) << r.button;
  }
  // 1004 is the first id of the data-bits group: a button id passed where a bit count belongs must
  // find no button.
  for (int32_t bits : {0, 8, 11, 15, -16, 1004}) EXPECT_EQ(DataBitsButton(bits), 0) << bits;
  for (int id : {IDC_BAYER_CONVERT, IDC_BGAIN, IDC_ONEPUSH, 0})
    EXPECT_EQ(DataBitsFromButton(id), 0);
}

TEST(PageButtons, AlgorithmAndPattern) {
  EXPECT_EQ(AlgorithmButton(1), IDC_ALGO_3X3);
  EXPECT_EQ(AlgorithmButton(2), IDC_ALGO_5X5);
  EXPECT_EQ(AlgorithmButton(3), IDC_ALGO_DIRECTIONAL);
  // Algorithms count from 1, so 0 has no button, unlike pattern 0. 1014 and 1021 are control ids,
  // not algorithm numbers.
  for (int32_t a : {0, 4, -1, 1014, 1021}) EXPECT_EQ(AlgorithmButton(a), 0) << a;
  // Indexed by pattern number, so the order of this array is the mapping under test.
  const int patterns[] = {IDC_PATTERN_GBRG, IDC_PATTERN_BGGR, IDC_PATTERN_RGGB, IDC_PATTERN_GRBG};
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(PatternButton(p), patterns[p]) << p;
  // Outside the group: no button at all, never a neighbour of the group (1015, 1020).
  for (int32_t p : {-1, 4, 7, -2147483647 - 1, 2147483647}) EXPECT_EQ(PatternButton(p), 0) << p;
}

// The negative rows matter because integer division drops the sign of small values: -5 / 100 is 0,
// yet the label must read "-0.05".
TEST(PageLabels, GainInHundredthsWithTwoDecimals) {
  const struct {
    int32_t value;
    const char* text;
  } rows[] = {{100, "1.00"}, {99, "0.99"},  {255, "2.55"}, {1000, "10.00"}, {0, "0.00"},
              {5, "0.05"},   {300, "3.00"}, {-5, "-0.05"}, {-120, "-1.20"}, {12345, "123.45"}};
  for (const auto& r : rows) EXPECT_EQ(GainLabel(r.value), r.text) << r.value;
}

TEST(PageCommands, WhichControlsApply) {
  for (int id : {IDC_BAYER_CONVERT, IDC_BITS16, IDC_BITS10, IDC_BITS12, IDC_ALGO_3X3, IDC_ALGO_5X5,
                 IDC_ALGO_DIRECTIONAL, IDC_PATTERN_GBRG, IDC_PATTERN_BGGR, IDC_PATTERN_RGGB,
                 IDC_PATTERN_GRBG}) {
    EXPECT_EQ(CommandOf(id), CommandAction::kApply) << id;
  }
  EXPECT_EQ(CommandOf(IDC_ONEPUSH), CommandAction::kOnePush);
  // The disabled 14-bit button, the sliders and labels, and strangers do nothing.
  for (int id : {IDC_BITS14, IDC_BGAIN, IDC_GGAIN, IDC_RGAIN, IDC_BGAIN_VALUE, IDC_RGAIN_VALUE,
                 1002, 1022, 0, 1}) {
    EXPECT_EQ(CommandOf(id), CommandAction::kNone) << id;
  }
}

TEST(PageGains, SlidersLabelsAndFields) {
  // An assertion that stops the test, since the lines below dereference the result for the same
  // trackbar.
  ASSERT_NE(GainOfTrackbar(IDC_BGAIN), nullptr);
  EXPECT_EQ(GainOfTrackbar(IDC_BGAIN)->label, IDC_BGAIN_VALUE);
  EXPECT_EQ(GainOfTrackbar(IDC_BGAIN)->field, &PageCopy::nBGain);
  EXPECT_EQ(GainOfTrackbar(IDC_GGAIN)->label, IDC_GGAIN_VALUE);
  EXPECT_EQ(GainOfTrackbar(IDC_GGAIN)->field, &PageCopy::nGGain);
  EXPECT_EQ(GainOfTrackbar(IDC_RGAIN)->label, IDC_RGAIN_VALUE);
  EXPECT_EQ(GainOfTrackbar(IDC_RGAIN)->field, &PageCopy::nRGain);
  // A gain's label id is not its trackbar id, so looking it up gives null.
  EXPECT_EQ(GainOfTrackbar(IDC_BGAIN_VALUE), nullptr);
  EXPECT_EQ(GainOfTrackbar(IDC_ONEPUSH), nullptr);
}

TEST(PageShow, ActivationSetsEveryGroupInOrder) {
  FakeControls c;
  // By position: 14 bits, conversion on, pattern 2, no one-push, algorithm 2, then red 120, green
  // 100 and blue 80.
  ShowCopy(PageCopy{14, 1, 2, 0, 2, 120, 100, 80}, c);
  EXPECT_EQ(c.checked,
            (std::set<int>{IDC_BITS14, IDC_BAYER_CONVERT, IDC_ALGO_5X5, IDC_PATTERN_RGGB}));
  EXPECT_EQ(c.positions[IDC_RGAIN], 120);
  EXPECT_EQ(c.positions[IDC_GGAIN], 100);
  EXPECT_EQ(c.positions[IDC_BGAIN], 80);
  EXPECT_EQ(c.labels[IDC_RGAIN_VALUE], "1.20");
  EXPECT_EQ(c.labels[IDC_BGAIN_VALUE], "0.80");
  // Bits 14 give 1007, algorithm 2 gives 1015 and pattern 2 gives 1018, counted from 1016. The
  // separate check of 1021 is there because clearing the group at 1014 does not reach it.
  const std::vector<std::string> order = {"radio 1004 1007", "check 1003 1",   "slider 1010",
                                          "slider 1009",     "slider 1008",    "radio 1014 1015",
                                          "check 1021 0",    "radio 1016 1018"};
  EXPECT_EQ(c.log, order);
}

TEST(PageShow, ValuesWithoutAButtonCheckNone) {
  FakeControls c;
  // Buttons left from an earlier state. Bits 8, pattern 7 and algorithm 0 match no button, so
  // ShowCopy has to clear these rather than leave them standing.
  c.checked = {IDC_BITS16, IDC_ALGO_3X3, IDC_PATTERN_GRBG};
  ShowCopy(PageCopy{8, 0, 7, 0, 0, 100, 100, 100}, c);
  EXPECT_TRUE(c.checked.empty());
  ShowCopy(PageCopy{16, 0, 0, 0, 1, 100, 100, 100}, c);
  EXPECT_EQ(c.checked, (std::set<int>{IDC_BITS16, IDC_ALGO_3X3, IDC_PATTERN_GBRG}));
}

// The directional button is outside the run of the other two: shown and read all the same,
// and it clears them (and they it) when the setting changes.
TEST(PageShow, DirectionalKernelHasItsOwnButton) {
  FakeControls c;
  c.checked = {IDC_ALGO_5X5};
  ShowCopy(PageCopy{16, 1, 0, 0, 3, 100, 100, 100}, c);
  EXPECT_EQ(c.checked,
            (std::set<int>{IDC_BITS16, IDC_BAYER_CONVERT, IDC_ALGO_DIRECTIONAL, IDC_PATTERN_GBRG}));
  // Starts at algorithm 1, so the 3 expected below can come only from the checked button.
  PageCopy copy = PageCopy{16, 1, 0, 0, 1, 100, 100, 100};
  ReadControls(c, copy);
  EXPECT_EQ(copy.nAlgorithm, 3);
  ShowCopy(PageCopy{16, 1, 0, 0, 1, 100, 100, 100}, c);
  EXPECT_EQ(c.checked.count(IDC_ALGO_DIRECTIONAL), 0u);
  EXPECT_EQ(c.checked.count(IDC_ALGO_3X3), 1u);
}

TEST(PageRead, ControlsIntoTheCopy) {
  FakeControls c;
  c.checked = {IDC_BITS12, IDC_BAYER_CONVERT, IDC_ALGO_3X3, IDC_PATTERN_BGGR};
  c.positions = {{IDC_RGAIN, 150}, {IDC_GGAIN, 90}, {IDC_BGAIN, 300}};
  PageCopy copy = PageCopy{10, 0, 0, 0, 2, 100, 100, 100};
  // Nonzero values in the two fields no control holds: a ReadControls that built a new copy
  // instead of updating this one would lose them.
  copy.bOnePush = 1;
  copy.nNotifyTag = 9;
  ReadControls(c, copy);
  PageCopy want = PageCopy{12, 1, 1, 0, 1, 150, 90, 300};
  want.bOnePush = 1;  // not a control
  want.nNotifyTag = 9;
  EXPECT_EQ(copy.nDataBits, want.nDataBits);
  EXPECT_EQ(copy.bConvert, want.bConvert);
  EXPECT_EQ(copy.nPattern, want.nPattern);
  EXPECT_EQ(copy.bOnePush, want.bOnePush);
  EXPECT_EQ(copy.nAlgorithm, want.nAlgorithm);
  EXPECT_EQ(copy.nRGain, want.nRGain);
  EXPECT_EQ(copy.nGGain, want.nGGain);
  EXPECT_EQ(copy.nBGain, want.nBGain);
  EXPECT_EQ(copy.nNotifyTag, want.nNotifyTag);
}

TEST(PageRead, NoneCheckedKeepsBitsAndPatternButZeroesTheAlgorithm) {
  FakeControls c;
  // Bits and pattern change only when a checked button is found. Algorithm, conversion and gains
  // are rewritten on each read, so their old values 2, 1 and 100 all become 0.
  PageCopy copy = PageCopy{14, 1, 3, 0, 2, 100, 100, 100};
  ReadControls(c, copy);
  EXPECT_EQ(copy.nDataBits, 14);
  EXPECT_EQ(copy.nPattern, 3);
  EXPECT_EQ(copy.nAlgorithm, 0);
  EXPECT_EQ(copy.bConvert, 0);
  EXPECT_EQ(copy.nRGain, 0);  // the trackbars' positions, whatever they are
}

TEST(PageRead, FirstDataBitsButtonAndLastPatternButtonWin) {
  FakeControls c;
  // Two buttons checked in each group show which one the read settles on: 12 bits over 14, pattern
  // 2 over pattern 0, and 3x3 over 5x5.
  c.checked = {IDC_BITS12,       IDC_BITS14,   IDC_PATTERN_GBRG,
               IDC_PATTERN_RGGB, IDC_ALGO_3X3, IDC_ALGO_5X5};
  PageCopy copy = PageCopy{16, 0, 0, 0, 2, 100, 100, 100};
  ReadControls(c, copy);
  EXPECT_EQ(copy.nDataBits, 12);
  EXPECT_EQ(copy.nPattern, 2);
  EXPECT_EQ(copy.nAlgorithm, 1);
}

TEST(PageNotice, GainsShownClampedAndAppliedLaterAsPositions) {
  FakeControls c;
  PageCopy copy = PageCopy{10, 0, 0, 0, 1, 100, 100, 100};
  ShowCopy(copy, c);
  copy.bOnePush = 1;
  // Puts the button in the disabled state, so that finding it enabled afterwards shows TakeNotice
  // did it.
  c.enabled[IDC_ONEPUSH] = false;
  const int32_t gains[3] = {1000, 1000, 1000};
  TakeNotice(gains, copy, c);
  EXPECT_EQ(copy.bOnePush, 0);
  // The copy takes the notice's gains unclamped, although the sliders stop at kGainMax.
  EXPECT_EQ(copy.nRGain, 1000);
  EXPECT_EQ(copy.nGGain, 1000);
  EXPECT_EQ(copy.nBGain, 1000);
  for (const auto& g : kGainControls) {
    EXPECT_EQ(c.positions[g.trackbar], kGainMax);
    EXPECT_EQ(c.labels[g.label], "10.00");
  }
  EXPECT_TRUE(c.enabled[IDC_ONEPUSH]);
  // The next change reads the sliders back: the trackbar's 300, not the notice's 1000.
  ReadControls(c, copy);
  EXPECT_EQ(copy.nRGain, 300);
  EXPECT_EQ(copy.nBGain, 300);
}

TEST(PageNotice, RedGreenBlueLandOnTheirOwnSliders) {
  FakeControls c;
  PageCopy copy;
  // Red, green, blue order. Three different values make a swapped pair of channels show up.
  const int32_t gains[3] = {101, 98, 87};
  TakeNotice(gains, copy, c);
  EXPECT_EQ(c.positions[IDC_RGAIN], 101);
  EXPECT_EQ(c.positions[IDC_GGAIN], 98);
  EXPECT_EQ(c.positions[IDC_BGAIN], 87);
  EXPECT_EQ(c.labels[IDC_RGAIN_VALUE], "1.01");
  EXPECT_EQ(c.labels[IDC_GGAIN_VALUE], "0.98");
  EXPECT_EQ(c.labels[IDC_BGAIN_VALUE], "0.87");
  EXPECT_TRUE(c.ranged.empty());  // a notice only moves the sliders
}

TEST(PageSlider, PositionIntoItsFieldAndLabel) {
  FakeControls c;
  c.positions = {{IDC_BGAIN, 37}, {IDC_GGAIN, 250}, {IDC_RGAIN, 5}};
  const struct {
    int trackbar;
    int label;
    int32_t PageCopy::*field;
    int32_t want;
    const char* text;
  } rows[] = {{IDC_BGAIN, IDC_BGAIN_VALUE, &PageCopy::nBGain, 37, "0.37"},
              {IDC_GGAIN, IDC_GGAIN_VALUE, &PageCopy::nGGain, 250, "2.50"},
              {IDC_RGAIN, IDC_RGAIN_VALUE, &PageCopy::nRGain, 5, "0.05"}};
  for (const auto& r : rows) {
    PageCopy copy = PageCopy{10, 0, 0, 0, 1, 100, 100, 100};
    // Emptied for each row, so comparing the whole map also proves that no other gain's label was
    // written.
    c.labels.clear();
    EXPECT_TRUE(TakeSlider(r.trackbar, copy, c));
    EXPECT_EQ(copy.*r.field, r.want);
    EXPECT_EQ(c.labels, (std::map<int, std::string>{{r.label, r.text}}));
    // The sum of the two gains that should stay at 100 each. For the blue row this is 100 + 100 +
    // 37 - 37 = 200.
    int32_t others = copy.nRGain + copy.nGGain + copy.nBGain - copy.*r.field;
    EXPECT_EQ(others, 200) << "another gain changed";
  }
  PageCopy copy = PageCopy{10, 0, 0, 0, 1, 100, 100, 100};
  // An id that is no gain trackbar is refused with false, and the copy keeps its gains.
  EXPECT_FALSE(TakeSlider(IDC_ONEPUSH, copy, c));
  EXPECT_EQ(copy.nBGain, 100);
}

}  // namespace
