/*
 * Turns feature records into what a page shows and user actions into writes, without touching a
 * window. ReadFeatureRow fills a row from the bus, RefreshFeatureRow derives a view from it, and
 * most user actions change the row and go through ApplyFeatureRow, which writes it and reads it
 * back. The returned FeatureAction tells the page what to redraw or report. The register box
 * functions work apart from the rows, from text to register and back.
 */
#include "feature_row.h"

#include <algorithm>

#include "driver_records.h"
#include "iidc_registers.h"
#include "messages.h"
#include "resource.h"
#include "text_number.h"

namespace campages {

namespace {

using iidc::FEATURE_FLAG_AUTO;
using iidc::FEATURE_FLAG_AUTO_AVAILABLE;
using iidc::FEATURE_FLAG_ONE_PUSH;

constexpr int64_t kTrackbarTop = 65535;

// The range a row's trackbar works in, and the value its position 0 stands for.
struct TrackbarScale {
  int64_t offset, lo, hi;
};
// Positions equal values when the whole range fits 0 to 65535; otherwise position 0 stands for the
// minimum. Limits 10 and 20 give offset 0 and positions 10 to 20; limits -100 and 100 give offset
// -100 and positions 0 to 200. A maximum below the minimum collapses to one point, so lo never
// exceeds hi. 64 bits hold the difference of two 32-bit limits without overflow.
TrackbarScale ScaleOf(const FeatureRow& row) {
  const int64_t lo = row.minimum, hi = std::max(row.minimum, row.maximum);
  const int64_t offset = lo >= 0 && hi <= kTrackbarTop ? 0 : lo;
  return {offset, lo - offset, std::min(hi - offset, kTrackbarTop)};
}

iidc::CameraFeatureRecord RecordOf(const FeatureRow& row) {
  iidc::CameraFeatureRecord record{};
  record.nMinimum = row.minimum;
  record.nMaximum = row.maximum;
  record.nValue = row.value;
  record.dwFlags = row.flags;
  return record;
}

bool Has(const FeatureRow& row, uint32_t flag) { return (row.flags & flag) != 0; }

}  // namespace

const FeatureRowControls kCameraControlRows[6] = {
    {"Zoom", iidc::kFeatureZoom, IDC_ZOOM_TRACK, IDC_ZOOM_EDIT, IDC_ZOOM_AUTO, IDC_ZOOM_MIN,
     IDC_ZOOM_MAX},
    {"Focus", iidc::kFeatureFocus, IDC_FOCUS_TRACK, IDC_FOCUS_EDIT, IDC_FOCUS_AUTO, IDC_FOCUS_MIN,
     IDC_FOCUS_MAX},
    {"Iris", iidc::kFeatureIris, IDC_IRIS_TRACK, IDC_IRIS_EDIT, IDC_IRIS_AUTO, IDC_IRIS_MIN,
     IDC_IRIS_MAX},
    {"Pan", iidc::kFeaturePan, IDC_PAN_TRACK, IDC_PAN_EDIT, IDC_PAN_AUTO, IDC_PAN_MIN, IDC_PAN_MAX},
    {"Tilt", iidc::kFeatureTilt, IDC_TILT_TRACK, IDC_TILT_EDIT, IDC_TILT_AUTO, IDC_TILT_MIN,
     IDC_TILT_MAX},
    {"Optical Filter", iidc::kFeatureOpticalFilter, IDC_OPTICAL_FILTER_TRACK,
     IDC_OPTICAL_FILTER_EDIT, IDC_OPTICAL_FILTER_AUTO, IDC_OPTICAL_FILTER_MIN,
     IDC_OPTICAL_FILTER_MAX},
};

const FeatureRowControls kVideoProcAmpRows[8] = {
    {"Brightness", iidc::kFeatureBrightness, IDC_BRIGHTNESS_TRACK, IDC_BRIGHTNESS_EDIT,
     IDC_BRIGHTNESS_AUTO, IDC_BRIGHTNESS_MIN, IDC_BRIGHTNESS_MAX},
    {"Gain", iidc::kFeatureGain, IDC_GAIN_TRACK, IDC_GAIN_EDIT, IDC_GAIN_AUTO, IDC_GAIN_MIN,
     IDC_GAIN_MAX},
    {"Auto Exposure", iidc::kFeatureAutoExposure, IDC_AUTO_EXPOSURE_TRACK, IDC_AUTO_EXPOSURE_EDIT,
     IDC_AUTO_EXPOSURE_AUTO, IDC_AUTO_EXPOSURE_MIN, IDC_AUTO_EXPOSURE_MAX},
    {"Hue", iidc::kFeatureHue, IDC_HUE_TRACK, IDC_HUE_EDIT, IDC_HUE_AUTO, IDC_HUE_MIN, IDC_HUE_MAX},
    {"Saturation", iidc::kFeatureSaturation, IDC_SATURATION_TRACK, IDC_SATURATION_EDIT,
     IDC_SATURATION_AUTO, IDC_SATURATION_MIN, IDC_SATURATION_MAX},
    {"Sharpness", iidc::kFeatureSharpness, IDC_SHARPNESS_TRACK, IDC_SHARPNESS_EDIT,
     IDC_SHARPNESS_AUTO, IDC_SHARPNESS_MIN, IDC_SHARPNESS_MAX},
    {"Gamma", iidc::kFeatureGamma, IDC_GAMMA_TRACK, IDC_GAMMA_EDIT, IDC_GAMMA_AUTO, IDC_GAMMA_MIN,
     IDC_GAMMA_MAX},
    {"Shutter", iidc::kFeatureShutter, IDC_SHUTTER_TRACK, IDC_SHUTTER_EDIT, IDC_SHUTTER_AUTO,
     IDC_SHUTTER_MIN, IDC_SHUTTER_MAX},
};

// Red and blue share one record, one AUTO box and one pair of limits; this row names the red
// trackbar and edit only.
const FeatureRowControls kWhiteBalanceRow = {"White Balance",  iidc::kFeatureWhiteBalance,
                                             IDC_WB_RED_TRACK, IDC_WB_RED_EDIT,
                                             IDC_WB_AUTO,      IDC_WB_MIN,
                                             IDC_WB_MAX};

void ReadFeatureRow(FeatureBus& bus, uint32_t id, FeatureRow& row) {
  iidc::CameraFeatureRecord record{};
  // After a failed read the old numbers stay in the row but valid is false, so RefreshFeatureRow
  // does not show them and ApplyFeatureRow does not write them.
  row.valid = bus.GetFeature(id, record);
  if (!row.valid) return;
  row.minimum = record.nMinimum;
  row.maximum = record.nMaximum;
  row.value = record.nValue;
  row.flags = record.dwFlags;
}

void ReloadFeatureRow(FeatureBus& bus, uint32_t id, FeatureRow& row) {
  ReadFeatureRow(bus, id, row);
  row.initialised = false;
}

TrackbarView TrackbarOf(const FeatureRow& row, int32_t value) {
  const TrackbarScale s = ScaleOf(row);
  // With limits -100 and 100 a value of -30 lands at position 70, while 150 would be 250 and is
  // held at 200. std::clamp requires lo <= hi, which ScaleOf ensures.
  const int64_t position = std::clamp(int64_t(value) - s.offset, s.lo, s.hi);
  return {int32_t(s.lo), int32_t(s.hi), int32_t(position)};
}

int32_t ValueOfTrackbar(const FeatureRow& row, int32_t position) {
  // Inverse of TrackbarOf within the range: position 70 with offset -100 gives -30. For limits 0
  // and 100000 the highest value reachable is 65535.
  return int32_t(ScaleOf(row).offset + int64_t(uint32_t(position) & 0xFFFF));
}

FeatureRowView RefreshFeatureRow(FeatureRow& row, RowStyle style) {
  FeatureRowView view;
  const bool whiteBalance = style == RowStyle::kWhiteBalance;
  if (!row.valid) {
    view.autoEnabled = false;
    if (whiteBalance) view.onePushEnabled = false;
    view.minText = view.maxText = "0";
    return view;
  }
  view.minText = FormatDecimal(row.minimum);
  view.maxText = FormatDecimal(row.maximum);
  view.showValues = true;
  if (whiteBalance) {
    // One value holds both colours: 5242944 is 0x00500040, so red is 64 and blue is 80.
    const int32_t red = int32_t(iidc::LowHalf(uint32_t(row.value)));
    const int32_t blue = int32_t(iidc::HighHalf(uint32_t(row.value)));
    view.trackbars[0] = TrackbarOf(row, red);
    view.trackbars[1] = TrackbarOf(row, blue);
    view.valueTexts[0] = FormatDecimal(red);
    view.valueTexts[1] = FormatDecimal(blue);
    view.onePushEnabled = Has(row, FEATURE_FLAG_ONE_PUSH);
  } else {
    view.trackbars[0] = TrackbarOf(row, row.value);
    view.valueTexts[0] = FormatDecimal(row.value);
  }

  const bool automatic = Has(row, FEATURE_FLAG_AUTO);
  const bool available = row.initialised || Has(row, FEATURE_FLAG_AUTO_AVAILABLE);
  // Whether AUTO disables the trackbar depends on style and moment. On the first refresh it does
  // so for video and white balance rows, if AUTO is available; on later ones for camera control
  // and white balance rows.
  view.trackbarEnabled = true;
  if (!row.initialised) {
    // A row reappearing after a failed read gets its AUTO box back.
    view.autoEnabled = available;
    if (available) view.autoChecked = automatic;
    if (available && style != RowStyle::kCameraControl) view.trackbarEnabled = !automatic;
  } else {
    view.autoChecked = automatic;
    if (style != RowStyle::kVideoProcAmp) view.trackbarEnabled = !automatic;
  }
  // Set last, since the branches above must still see a first refresh; an invalid row has returned
  // earlier and does not count as shown.
  row.initialised = true;
  return view;
}

FeatureAction ApplyFeatureRow(FeatureBus& bus, uint32_t id, FeatureRow& row, RowStyle style) {
  FeatureAction action;
  if (!row.valid) return action;
  // A one-push flag read from the camera or left by StartOnePush could otherwise start another run
  // with an ordinary write.
  row.flags &= ~FEATURE_FLAG_ONE_PUSH;
  if (bus.SetFeature(id, RecordOf(row)) < 0) {
    action.failed = true;
    // The camera control page leaves the row as shown; the caller names the failure.
    if (style == RowStyle::kCameraControl) return action;
    action.message = kMsgFeatureSetFailed;
  }
  ReadFeatureRow(bus, id, row);
  action.refresh = true;
  return action;
}

namespace {

// The camera control page reports a failed write by what the user did.
FeatureAction Applied(FeatureBus& bus, uint32_t id, FeatureRow& row, RowStyle style,
                      const char* failure) {
  FeatureAction action = ApplyFeatureRow(bus, id, row, style);
  if (style == RowStyle::kCameraControl && action.failed) action.message = failure;
  return action;
}

}  // namespace

FeatureAction OnAutoClicked(FeatureBus& bus, uint32_t id, FeatureRow& row, bool checked,
                            RowStyle style) {
  if (checked) {
    row.flags |= FEATURE_FLAG_AUTO;
  } else {
    // In AUTO the camera may have moved the value since the last read; writing the old one with
    // AUTO off would make it jump back. If the read fails, ApplyFeatureRow writes nothing.
    ReadFeatureRow(bus, id, row);
    row.flags &= ~FEATURE_FLAG_AUTO;
  }
  return Applied(bus, id, row, style, kMsgCheckAutoFailed);
}

FeatureAction OnTrackbarReleased(FeatureBus& bus, uint32_t id, FeatureRow& row, int32_t position,
                                 RowStyle style) {
  if (Has(row, FEATURE_FLAG_AUTO)) return {};
  row.value = ValueOfTrackbar(row, position);
  // Formatted before the write, because ApplyFeatureRow reads the row again and may change its
  // value; the page gets the value asked for.
  const std::string shown = FormatDecimal(row.value);
  FeatureAction action = Applied(bus, id, row, style, kMsgCheckFeatureFailed);
  action.valueText = shown;
  return action;
}

FeatureAction OnWhiteBalanceReleased(FeatureBus& bus, FeatureRow& row, int32_t redPosition,
                                     int32_t bluePosition) {
  if (Has(row, FEATURE_FLAG_AUTO)) return {};
  row.value = int32_t(WhiteBalanceValue(uint32_t(ValueOfTrackbar(row, redPosition)),
                                        uint32_t(ValueOfTrackbar(row, bluePosition))));
  return ApplyFeatureRow(bus, iidc::kFeatureWhiteBalance, row, RowStyle::kWhiteBalance);
}

const char* StartOnePush(FeatureBus& bus, FeatureRow& row) {
  // Goes to the bus directly below, since ApplyFeatureRow would clear the one-push flag. AUTO is
  // cleared in the same write.
  row.flags = (row.flags & ~FEATURE_FLAG_AUTO) | FEATURE_FLAG_ONE_PUSH;
  return bus.SetFeature(iidc::kFeatureWhiteBalance, RecordOf(row)) < 0 ? kMsgFeatureSetFailed
                                                                       : nullptr;
}

void ResetToDefaults(RegisterBus& bus) {
  bus.WriteRegister(iidc::kRegInitialize, iidc::kInitializeWord);
}

// Must agree with RefreshFeatureRow, which takes red from the low half and blue from the high
// half.
uint32_t WhiteBalanceValue(uint32_t red, uint32_t blue) { return iidc::PackHalves(blue, red); }

RegisterBoxResult ReadRegisterBox(RegisterBus& bus, const std::string& addressText) {
  const std::optional<uint32_t> address = ParseRegisterHex(addressText);
  if (!address) return {kMsgAddressNotHex, std::nullopt};
  return {nullptr, FormatRegisterHex(bus.ReadRegister(*address))};
}

RegisterBoxResult WriteRegisterBox(RegisterBus& bus, const std::string& addressText,
                                   const std::string& valueText) {
  const std::optional<uint32_t> address = ParseRegisterHex(addressText);
  if (!address) return {kMsgAddressNotHex, std::nullopt};
  // Both texts are parsed before the write, so a bad value leaves the camera untouched. The text
  // returned is the value sent, in register format, not one read back.
  const std::optional<uint32_t> value = ParseRegisterHex(valueText);
  if (!value) return {kMsgValueNotHex, std::nullopt};
  bus.WriteRegister(*address, *value);
  return {nullptr, FormatRegisterHex(*value)};
}

}  // namespace campages
