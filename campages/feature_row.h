// One camera feature shown as a trackbar row with value, range and AUTO box, shared by the
// camera control and video proc amp pages; the white balance pair; the register box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "camera_bus.h"

namespace campages {

struct FeatureRow {
  bool initialised = false;
  bool valid = false;
  int32_t minimum = 0, maximum = 0, value = 0;
  uint32_t flags = 0;
};

// The camera control page's rows, the video proc amp page's ordinary rows, and its white
// balance pair: they differ in how the AUTO box and the trackbar follow automatic mode.
enum class RowStyle { kCameraControl, kVideoProcAmp, kWhiteBalance };

// Dialog controls of a row.
struct FeatureRowControls {
  const char* name;
  uint32_t featureId;
  int trackbar, edit, autoBox, minStatic, maxStatic;
};
extern const FeatureRowControls kCameraControlRows[6];
extern const FeatureRowControls kVideoProcAmpRows[8];
// Red trackbar and edit; the blue ones, and "One Push", are beside them (IDC_WB_BLUE_TRACK,
// IDC_WB_BLUE_EDIT, IDC_WB_ONE_PUSH).
extern const FeatureRowControls kWhiteBalanceRow;

// GetFeature into the row: on success the record's numbers and valid, else not valid.
void ReadFeatureRow(FeatureBus& bus, uint32_t id, FeatureRow& row);
// As every activation and repaint reads a row: read, and show it as new (not initialised).
void ReloadFeatureRow(FeatureBus& bus, uint32_t id, FeatureRow& row);

// Trackbars hold 0..65535. A row whose range lies inside that is shown as it is; any other
// range is shown from its minimum (position = value - minimum, at most 65535 steps), so the
// row keeps working; positions are clamped into the trackbar's range. The statics and the
// edit always show the camera's true numbers.
struct TrackbarView {
  int32_t rangeMin = 0, rangeMax = 0, position = 0;
};
TrackbarView TrackbarOf(const FeatureRow& row, int32_t value);
// The feature value a trackbar position (its low 16 bits) stands for.
int32_t ValueOfTrackbar(const FeatureRow& row, int32_t position);

// What RefreshFeatureRow shows; an unset optional leaves that control as it is.
struct FeatureRowView {
  bool trackbarEnabled = false;  // every trackbar of the row
  std::optional<bool> autoEnabled;
  std::optional<bool> autoChecked;
  std::optional<bool> onePushEnabled;  // white balance only
  std::string minText, maxText;        // the statics under the trackbar
  bool showValues = false;    // false (invalid row): trackbars and edits keep what they show
  TrackbarView trackbars[2];  // [0]; the white balance: [0] red, [1] blue
  std::string valueTexts[2];  // the edits, likewise
};
// Decides the row's controls and marks the row initialised.
FeatureRowView RefreshFeatureRow(FeatureRow& row, RowStyle style);

// The result of a user action on a row: a message to show, and whether to refresh the row.
struct FeatureAction {
  const char* message = nullptr;
  bool failed = false;  // SetFeature failed
  bool refresh = false;
  std::optional<std::string> valueText;  // the edit shows this before anything else
};
// The AUTO box after the click (checked or not).
FeatureAction OnAutoClicked(FeatureBus& bus, uint32_t id, FeatureRow& row, bool checked,
                            RowStyle style);
// Trackbar released at position (the white balance: red and blue positions); ignored while
// automatic mode is on.
FeatureAction OnTrackbarReleased(FeatureBus& bus, uint32_t id, FeatureRow& row, int32_t position,
                                 RowStyle style);
FeatureAction OnWhiteBalanceReleased(FeatureBus& bus, FeatureRow& row, int32_t redPosition,
                                     int32_t bluePosition);
// Writes the row (without the one-push bit) and reads it back. An invalid row is left alone.
FeatureAction ApplyFeatureRow(FeatureBus& bus, uint32_t id, FeatureRow& row, RowStyle style);
// "One Push": starts the adjustment; the page waits 200 ms, then ReadFeatureRow and refresh.
const char* StartOnePush(FeatureBus& bus, FeatureRow& row);
// "Default": the camera's initialize register; the page then reloads every row.
void ResetToDefaults(RegisterBus& bus);

// The white balance value: blue in bits 16..31, red in bits 0..15.
uint32_t WhiteBalanceValue(uint32_t red, uint32_t blue);

// Register box. The address and value edits take one to eight hexadecimal digits; other
// text is refused with a message and nothing is read or written.
struct RegisterBoxResult {
  const char* message = nullptr;
  std::optional<std::string> valueText;  // "%08x" for the value edit
};
RegisterBoxResult ReadRegisterBox(RegisterBus& bus, const std::string& addressText);
RegisterBoxResult WriteRegisterBox(RegisterBus& bus, const std::string& addressText,
                                   const std::string& valueText);

}  // namespace campages
