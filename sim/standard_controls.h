// The standard controls that capture programs not of ours use (IAMVideoProcAmp,
// IAMCameraControl, IAMVideoControl), on the simulated camera's IIDC features and trigger. Each
// goes through the same camera operations as the driver's property sets (SetFeature, the
// trigger registers), so a change through one path shows in the other, in the pages and in the
// camera's log.
//
//   VideoProcAmp: Brightness, Hue, Saturation, Sharpness, Gamma, Gain: the feature of that name;
//                 WhiteBalance: the white balance's red (V/R) value, its blue kept as it is.
//   CameraControl: Pan, Tilt, Zoom, Iris, Focus: the feature of that name; Exposure: the shutter.
// Contrast, ColorEnable, BacklightCompensation and Roll have no IIDC feature; the IIDC auto
// exposure (a target level) has no standard property. A feature the profile lacks is not offered.
#pragma once

#include <cstdint>
#include <vector>

#include "sim_camera.h"

namespace simcam {

enum class ControlSet { kVideoProcAmp, kCameraControl };

// The property numbers of the two interfaces (VideoProcAmp_Brightness = 0 ... Gain = 9;
// CameraControl_Pan = 0 ... Focus = 6) and their flags.
constexpr int32_t kProcAmpProperties = 10;
constexpr int32_t kCameraControlProperties = 7;
constexpr int32_t kControlFlagAuto = 1;
constexpr int32_t kControlFlagManual = 2;

// The driver feature id behind a property; -1 for none.
int32_t FeatureOfControl(ControlSet set, int32_t property);

struct ControlRange {
  int32_t nMinimum = 0, nMaximum = 0, nStep = 1, nDefault = 0;
  int32_t nCapsFlags = 0;  // kControlFlagManual, with kControlFlagAuto when automatic mode exists
};

// kRejected for a property the camera does not offer (GetRange), or a value or flags it cannot
// take (Set: the value outside the range in manual mode, auto where there is none, flags other
// than exactly one of auto and manual).
SimResult GetControlRange(SimCamera& cam, ControlSet set, int32_t property, ControlRange* range);
SimResult GetControl(SimCamera& cam, ControlSet set, int32_t property, int32_t* value,
                     int32_t* flags);
SimResult SetControl(SimCamera& cam, ControlSet set, int32_t property, int32_t value,
                     int32_t flags);

// IAMVideoControl's flags on the camera's trigger.
constexpr int32_t kVideoControlExternalTrigger = 4;  // VideoControlFlag_ExternalTriggerEnable
constexpr int32_t kVideoControlTrigger = 8;          // VideoControlFlag_Trigger

// External trigger where the camera has a trigger; the software trigger where it has one.
int32_t VideoControlCaps(SimCamera& cam);
// External trigger: trigger mode 0 on, from the trigger input. Trigger: mode 0 on, from the
// software trigger, and one software trigger fired. Neither: the trigger off. kNoTrigger when
// the camera lacks what the flags ask.
SimResult SetVideoControlMode(SimCamera& cam, int32_t mode);
int32_t VideoControlMode(SimCamera& cam);

// The frame intervals a capability streams frames of width x height at, fastest first: a
// fixed mode's rates, a Format_7 mode's interval at its largest packet. None when the size is
// not one the capability streams.
std::vector<int64_t> FrameIntervalsOf(SimCamera& cam, const StreamCapability& cap, int32_t width,
                                      int32_t height);

}  // namespace simcam
