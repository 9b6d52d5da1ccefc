/*
 * Translates the property, trigger and frame interval requests of standard video capture controls
 * into operations on a SimCamera. Property calls first turn a set and property number into a
 * feature id through two tables, then go through the camera's profile or its GetFeature and
 * SetFeature. Trigger calls are built from plain register reads and writes, and intervals are
 * computed from the profile's modes. Nothing is kept here between calls, so the camera holds all
 * the state.
 */
#include "standard_controls.h"

#include "iidc_registers.h"

namespace simcam {

using namespace iidc;

namespace {

// By VideoProcAmp property: Brightness, Contrast, Hue, Saturation, Sharpness, Gamma,
// ColorEnable, WhiteBalance, BacklightCompensation, Gain.
constexpr int32_t kProcAmpFeatures[kProcAmpProperties] = {
    kFeatureBrightness,   -1, kFeatureHue, kFeatureSaturation, kFeatureSharpness, kFeatureGamma, -1,
    kFeatureWhiteBalance, -1, kFeatureGain};
// By CameraControl property: Pan, Tilt, Roll, Zoom, Exposure, Iris, Focus.
constexpr int32_t kCameraControlFeatures[kCameraControlProperties] = {
    kFeaturePan, kFeatureTilt, -1, kFeatureZoom, kFeatureShutter, kFeatureIris, kFeatureFocus};

// The red of a white balance value (blue << 16 | red), the value of any other feature.
int32_t ShownValue(int32_t id, int32_t value) {
  return id == kFeatureWhiteBalance ? int32_t(LowHalf(uint32_t(value))) : value;
}

}  // namespace

// Yields -1 both for a number outside the table and for a property with no matching feature;
// callers must test for that before using the id as an index.
int32_t FeatureOfControl(ControlSet set, int32_t property) {
  if (set == ControlSet::kVideoProcAmp)
    return property >= 0 && property < kProcAmpProperties ? kProcAmpFeatures[property] : -1;
  return property >= 0 && property < kCameraControlProperties ? kCameraControlFeatures[property]
                                                              : -1;
}

SimResult GetControlRange(SimCamera& cam, ControlSet set, int32_t property, ControlRange* range) {
  const int32_t id = FeatureOfControl(set, property);
  // The id test has to come first, since -1 would index before the feature array.
  if (id < 0 || !cam.Profile().features[id].bPresent) return SimResult::kRejected;
  const FeatureSpec& f = cam.Profile().features[id];
  range->nMinimum = f.nMinimum;
  range->nMaximum = f.nMaximum;
  range->nStep = 1;
  range->nDefault = f.nDefault;
  range->nCapsFlags = kControlFlagManual | (f.bAuto ? kControlFlagAuto : 0);
  return SimResult::kOk;
}

SimResult GetControl(SimCamera& cam, ControlSet set, int32_t property, int32_t* value,
                     int32_t* flags) {
  const int32_t id = FeatureOfControl(set, property);
  CameraFeatureRecord record{};
  // On failure the outputs stay unwritten, and whatever reason the camera gave becomes kRejected.
  if (id < 0 || !Succeeded(cam.GetFeature(id, &record))) return SimResult::kRejected;
  *value = ShownValue(id, record.nValue);
  *flags = record.dwFlags & FEATURE_FLAG_AUTO ? kControlFlagAuto : kControlFlagManual;
  return SimResult::kOk;
}

SimResult SetControl(SimCamera& cam, ControlSet set, int32_t property, int32_t value,
                     int32_t flags) {
  const int32_t id = FeatureOfControl(set, property);
  CameraFeatureRecord record{};
  if (id < 0 || !Succeeded(cam.GetFeature(id, &record))) return SimResult::kRejected;
  // Switching to automatic hands back the current value and ignores the caller's. The flags are
  // compared whole, so automatic and manual together are refused below.
  if (flags == kControlFlagAuto) return cam.SetFeature(id, record.nValue, FEATURE_FLAG_AUTO);
  if (flags != kControlFlagManual) return SimResult::kRejected;
  // For white balance these limits apply to the red alone, so check before packing: with blue 80
  // and a new red of 100 the word becomes 80 * 65536 + 100 = 5242980.
  if (value < record.nMinimum || value > record.nMaximum) return SimResult::kRejected;
  // The white balance's blue stays.
  const int32_t word = id == kFeatureWhiteBalance
                           ? int32_t(PackHalves(HighHalf(uint32_t(record.nValue)), uint32_t(value)))
                           : value;
  return cam.SetFeature(id, word, 0);
}

int32_t VideoControlCaps(SimCamera& cam) {
  const CameraProfile& p = cam.Profile();
  // Bit 0 of the mode mask is required because SetVideoControlMode writes a trigger word whose
  // mode field is zero.
  if (!p.bTrigger || !(p.dwTriggerModes & 1)) return 0;
  return kVideoControlExternalTrigger | (p.bSoftwareTrigger ? kVideoControlTrigger : 0);
}

// The trigger register (and on a 1.30 camera the vendor's software trigger state) as the pages
// write them, so that the camera's log tells the same story.
SimResult SetVideoControlMode(SimCamera& cam, int32_t mode) {
  const bool software = mode & kVideoControlTrigger;
  const bool external = mode & kVideoControlExternalTrigger;
  const int32_t caps = VideoControlCaps(cam);
  // With no capabilities, any requested bit is refused here, while a request for 0 passes and
  // succeeds below without a register write.
  if ((mode & ~caps) != 0 || (software && external)) return SimResult::kNoTrigger;
  if (caps == 0) return SimResult::kOk;
  const bool b131 = cam.Profile().b131;
  // The word is built afresh, not merged with the register's current content; without the on bit
  // it turns the trigger off.
  uint32_t word = kTriggerPresence;
  if (software || external) word |= kTriggerOn;
  if (software && b131) word |= kTriggerSourceSoftware << kTriggerSourceShift;
  SimResult r = cam.WriteRegister(kRegTriggerMode, word);
  // Written for external and off too, clearing the bit that VideoControlMode would otherwise still
  // read as software.
  if (Succeeded(r) && !b131 && cam.Profile().bSoftwareTrigger)
    r = cam.WriteRegister(kRegVendorSoftwareTriggerState, software ? kVendorSoftwareTriggerBit : 0);
  // Only software mode goes on to fire, so every successful request for it also triggers once,
  // even if the mode was already set.
  if (!Succeeded(r) || !software) return r;
  if (b131) return cam.WriteRegister(kRegSoftwareTrigger, kSoftwareTriggerWord);
  uint32_t fired = 0;
  return cam.ReadRegister(kRegVendorSoftwareTrigger, &fired);  // the read fires
}

int32_t VideoControlMode(SimCamera& cam) {
  uint32_t word = 0;
  if (VideoControlCaps(cam) == 0 || !Succeeded(cam.ReadRegister(kRegTriggerMode, &word)) ||
      !TriggerIsOn(word))
    return 0;
  bool software = false;
  if (cam.Profile().b131) {
    software = TriggerSourceOf(word) == kTriggerSourceSoftware;
  } else if (cam.Profile().bSoftwareTrigger) {
    uint32_t state = 0;
    // A failed read of the vendor state counts as external.
    software = Succeeded(cam.ReadRegister(kRegVendorSoftwareTriggerState, &state)) &&
               (state & kVendorSoftwareTriggerBit);
  }
  return software ? kVideoControlTrigger : kVideoControlExternalTrigger;
}

std::vector<int64_t> FrameIntervalsOf(SimCamera& cam, const StreamCapability& cap, int32_t width,
                                      int32_t height) {
  const CameraProfile& p = cam.Profile();
  if (cap.bFormat7) {
    for (const Format7Mode& m : p.format7Modes) {
      // A Format_7 capability carries its mode in the minimum cropping height and its colour
      // coding in the width.
      if (m.nMode != cap.nMinCroppingCy) continue;
      Format7Settings s;
      s.nCoding = cap.nMinCroppingCx;
      s.nWidth = width;
      s.nHeight = height;
      if (!GeometryFits(m, s)) return {};
      const int64_t frameBytes = Format7FrameBytes(s);
      // A single interval, for the packet size MaxBytesPerPacket allows at this frame size.
      return {Format7FrameInterval(frameBytes, MaxBytesPerPacket(m, frameBytes))};
    }
    return {};
  }
  std::vector<int64_t> intervals;
  if (width != cap.format.nWidth || height != cap.format.nHeight) return intervals;
  for (const FixedMode& m : p.fixedModes) {
    if (m.nKind != cap.format.nKind || m.nWidth != width || m.nHeight != height ||
        m.dwModeWord != cap.format.dwModeWord)
      continue;
    // IIDC rate numbers rise with the frame rate, so counting down lists the shortest interval
    // first: a mask of 0x18 gives rate 4, then 3.
    for (int32_t r = 31; r >= 0; --r)
      if (m.dwRateMask >> r & 1) intervals.push_back(RateInterval(r, p.bIntervalsRoundedUp));
  }
  return intervals;
}

}  // namespace simcam
