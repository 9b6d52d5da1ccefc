/*
 * Translates settings values to dialog control ids and back, and moves the page's copy of the
 * settings through the PageControls interface, so none of it needs a window. Data bits go through
 * a lookup table because their button order is not numeric, while algorithm and pattern values are
 * offsets into runs of ids. ShowCopy fills the controls and ReadControls gathers them again;
 * TakeSlider and TakeNotice change the copy and the controls together.
 */
#include "page_rules.h"

#include <cstdio>

#include "resource.h"

namespace tarvik {

const RadioGroup kDataBitsGroup = {IDC_BITS16, IDC_BITS14};
const RadioGroup kAlgorithmGroup = {IDC_ALGO_3X3, IDC_ALGO_5X5};
// The ids from first to last must stay consecutive in resource.h, in the order of the pattern
// values, because ButtonOfIndex and ReadControls turn a value into an id by plain offset.
const RadioGroup kPatternGroup = {IDC_PATTERN_GBRG, IDC_PATTERN_GRBG};

namespace {

struct DataBitsButtonRow {
  int id;
  int32_t nDataBits;
};
const DataBitsButtonRow kDataBitsButtons[] = {
    {IDC_BITS16, 16}, {IDC_BITS10, 10}, {IDC_BITS12, 12}, {IDC_BITS14, 14}};

// Buttons of a group stand for consecutive values from 'base' on.
int ButtonOfIndex(const RadioGroup& group, int32_t base, int32_t value) {
  // For the algorithm group (base 1, ids 1014 to 1015), value 2 gives offset 1 and so 1015, while
  // 0 and 3 give no button. Testing the lower bound first keeps the subtraction from overflowing.
  if (value < base || value - base > group.last - group.first) return 0;
  return group.first + (value - base);
}

}  // namespace

int DataBitsButton(int32_t nDataBits) {
  for (const auto& row : kDataBitsButtons) {
    if (row.nDataBits == nDataBits) return row.id;
  }
  return 0;
}

int32_t DataBitsFromButton(int id) {
  for (const auto& row : kDataBitsButtons) {
    if (row.id == id) return row.nDataBits;
  }
  return 0;
}

// The directional kernel's button came later and is not in the run of ids of the other two.
int AlgorithmButton(int32_t nAlgorithm) {
  return nAlgorithm == kKernelDirectional ? IDC_ALGO_DIRECTIONAL
                                          : ButtonOfIndex(kAlgorithmGroup, 1, nAlgorithm);
}

int PatternButton(int32_t nPattern) { return ButtonOfIndex(kPatternGroup, 0, nPattern); }

// The row order matters: TakeNotice pairs gains[i] with row i, so red, green and blue must stay in
// this sequence.
const GainControl kGainControls[3] = {
    {IDC_RGAIN, IDC_RGAIN_VALUE, &PageCopy::nRGain},
    {IDC_GGAIN, IDC_GGAIN_VALUE, &PageCopy::nGGain},
    {IDC_BGAIN, IDC_BGAIN_VALUE, &PageCopy::nBGain},
};

const GainControl* GainOfTrackbar(int id) {
  for (const auto& gain : kGainControls) {
    if (gain.trackbar == id) return &gain;
  }
  return nullptr;
}

std::string GainLabel(int32_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%4.2f", value / 100.0);
  return text;
}

CommandAction CommandOf(int id) {
  switch (id) {
    case IDC_BAYER_CONVERT:
    case IDC_BITS16:
    case IDC_BITS10:
    case IDC_BITS12:
    case IDC_ALGO_3X3:
    case IDC_ALGO_5X5:
    case IDC_ALGO_DIRECTIONAL:
    case IDC_PATTERN_GBRG:
    case IDC_PATTERN_BGGR:
    case IDC_PATTERN_RGGB:
    case IDC_PATTERN_GRBG:
      return CommandAction::kApply;
    case IDC_ONEPUSH:
      return CommandAction::kOnePush;
    default:
      return CommandAction::kNone;
  }
}

void ShowCopy(const PageCopy& copy, PageControls& controls) {
  controls.CheckRadio(kDataBitsGroup, DataBitsButton(copy.nDataBits));
  controls.Check(IDC_BAYER_CONVERT, copy.bConvert != 0);
  for (const auto& gain : kGainControls) {
    controls.InitGainSlider(gain.trackbar, gain.label, copy.*gain.field);
  }
  controls.CheckRadio(kAlgorithmGroup, AlgorithmButton(copy.nAlgorithm));
  // This button lies outside kAlgorithmGroup, so the CheckRadio call above neither sets nor clears
  // it; it has to be set or cleared on its own.
  controls.Check(IDC_ALGO_DIRECTIONAL, copy.nAlgorithm == kKernelDirectional);
  controls.CheckRadio(kPatternGroup, PatternButton(copy.nPattern));
}

void ReadControls(const PageControls& controls, PageCopy& copy) {
  for (const auto& row : kDataBitsButtons) {
    if (controls.IsChecked(row.id)) {
      copy.nDataBits = row.nDataBits;
      break;
    }
  }
  copy.nAlgorithm = controls.IsChecked(IDC_ALGO_3X3)           ? 1
                    : controls.IsChecked(IDC_ALGO_5X5)         ? 2
                    : controls.IsChecked(IDC_ALGO_DIRECTIONAL) ? 3
                                                               : 0;
  copy.bConvert = controls.IsChecked(IDC_BAYER_CONVERT) ? 1 : 0;
  // An id's offset is the pattern value: 1018 - 1016 = 2. With none checked, nPattern is left as
  // it was.
  for (int id = kPatternGroup.first; id <= kPatternGroup.last; ++id) {
    if (controls.IsChecked(id)) copy.nPattern = id - kPatternGroup.first;
  }
  for (const auto& gain : kGainControls) {
    copy.*gain.field = controls.Position(gain.trackbar);
  }
}

void TakeNotice(const int32_t gains[3], PageCopy& copy, PageControls& controls) {
  copy.bOnePush = 0;
  for (int i = 0; i < 3; ++i) {
    const GainControl& gain = kGainControls[i];
    copy.*gain.field = gains[i];
    // The trackbar stops at kGainMax, but the copy and the label take the gain as it came: 450
    // stays 450 and reads "4.50" with the slider at 300.
    controls.SetPosition(gain.trackbar, gains[i]);
    controls.SetLabel(gain.label, gains[i]);
  }
  controls.Enable(IDC_ONEPUSH, true);
}

bool TakeSlider(int trackbar, PageCopy& copy, PageControls& controls) {
  const GainControl* gain = GainOfTrackbar(trackbar);
  if (!gain) return false;
  int32_t position = controls.Position(trackbar);
  copy.*gain->field = position;
  controls.SetLabel(gain->label, position);
  return true;
}

}  // namespace tarvik
