// What the filter's property page decides, apart from any window: which button shows a value,
// which value a button gives, the text of a gain label, and how the controls are read back
// into the page's copy of the settings. The Win32 page only moves these to and from controls.
#pragma once

#include <cstdint>
#include <string>

#include "converter.h"

namespace tarvik {

// The page's copy of the settings, in the order of the SetSettings arguments.
using PageCopy = Settings;

// A radio group: its first and last button.
struct RadioGroup {
  int first;
  int last;
};
extern const RadioGroup kDataBitsGroup;
extern const RadioGroup kAlgorithmGroup;
extern const RadioGroup kPatternGroup;

// The button that shows a value within its group; 0 when no button does.
int DataBitsButton(int32_t nDataBits);
int AlgorithmButton(int32_t nAlgorithm);
int PatternButton(int32_t nPattern);
// The data bits a button of the data-bits group stands for; 0 for any other control.
int32_t DataBitsFromButton(int id);

// A gain slider, its value label and the copy's field it shows.
struct GainControl {
  int trackbar;
  int label;
  int32_t PageCopy::*field;
};
// Red, green, blue, in the order the page sets them.
extern const GainControl kGainControls[3];
// The gain of a trackbar; null for any other control.
const GainControl* GainOfTrackbar(int id);

constexpr int32_t kGainMax = 300;
// The value in hundredths shown with "%4.2f": 100 -> "1.00", 1000 -> "10.00".
std::string GainLabel(int32_t value);

// What a WM_COMMAND from a control does.
enum class CommandAction { kNone, kApply, kOnePush };
CommandAction CommandOf(int id);

// The controls as the page reads and sets them.
class PageControls {
 public:
  virtual ~PageControls() = default;
  virtual bool IsChecked(int id) const = 0;
  virtual int32_t Position(int trackbar) const = 0;
  // Checks id in the group and clears the others (id 0: clears all).
  virtual void CheckRadio(const RadioGroup& group, int id) = 0;
  virtual void Check(int id, bool checked) = 0;
  // Range 0..kGainMax, one tick, then the position and the label.
  virtual void InitGainSlider(int trackbar, int label, int32_t value) = 0;
  // The trackbar clamps a value outside its range; the label shows GainLabel(value).
  virtual void SetPosition(int trackbar, int32_t value) = 0;
  virtual void SetLabel(int label, int32_t value) = 0;
  virtual void Enable(int id, bool enabled) = 0;
};

// The copy into the controls, as activation shows it.
void ShowCopy(const PageCopy& copy, PageControls& controls);
// The controls into the copy. Groups with no checked button keep the copy's value, except
// the algorithm, which becomes 0.
void ReadControls(const PageControls& controls, PageCopy& copy);
// A finished one-push request: the copy takes the gains (red, green, blue), the controls
// show them and the one-push button is enabled again.
void TakeNotice(const int32_t gains[3], PageCopy& copy, PageControls& controls);
// A moved gain slider: its position into the copy and onto its label. False (nothing done)
// for a control that is no gain slider.
bool TakeSlider(int trackbar, PageCopy& copy, PageControls& controls);

}  // namespace tarvik
