// What a simulated camera offers: its IIDC version, modes, Format_7 modes, features, trigger
// and memory channels. Tests and the capture filter choose one profile per camera.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iidc_rates.h"
#include "sim_types.h"

namespace simcam {

enum class ProfileId {
  kIidc131,    // 1.31 camera with trigger modes, software trigger and memory channels
  kIidc130,    // 1.30 camera: vendor software trigger, intervals rounded up by its driver
  kNoTrigger,  // 1.31 camera without trigger and without memory channels
  kManyModes,  // offers more stream capabilities than a page lists
};

// A fixed IIDC mode: format 0-2, the mode register's word (mode << 29, or a vendor word),
// what it sends, and the frame rates it offers (bit r: rate number r, 1.875 * 2^r frames/s).
struct FixedMode {
  int32_t nFormat;
  uint32_t dwModeWord;
  tarvik::InputKind nKind;
  int32_t nWidth, nHeight;
  uint32_t dwRateMask;
};

// A Format_7 mode: sensor area, units, packet bounds, the colour codings it offers (bit c)
// and its factory region.
struct Format7Mode {
  int32_t nMode;
  int32_t nMaxWidth, nMaxHeight;
  int32_t nUnitWidth, nUnitHeight;  // also the units of the position
  int32_t nUnitBytes;               // bytes per packet come in multiples of this
  int32_t nBusMaxBytes;             // the bus's largest packet
  uint32_t dwCodingMask;
  int32_t nCoding, nLeft, nTop, nWidth, nHeight, nBytesPerPacket;  // factory settings
};

struct FeatureSpec {
  bool bPresent = false;
  int32_t nMinimum = 0, nMaximum = 0;
  int32_t nDefault = 0;   // white balance: red
  int32_t nDefault2 = 0;  // white balance: blue
  bool bAuto = false;     // automatic mode available
  bool bOnePush = false;  // one push available
  int32_t nTarget = 0;    // where automatic mode and one push take the value (red)
  int32_t nTarget2 = 0;   // white balance: blue
};

inline bool InRange(const FeatureSpec& f, int32_t v) { return v >= f.nMinimum && v <= f.nMaximum; }

struct CameraProfile {
  std::string name;
  bool b131 = true;
  bool bTrigger = false;
  uint32_t dwTriggerModes = 0;  // bit m: trigger mode m (0-5, 14, 15)
  bool bSoftwareTrigger = false;
  int32_t nMemoryChannels = 0;  // highest channel number (channel 0 holds the factory settings)
  bool bIntervalsRoundedUp = false;  // its driver reports frame intervals rounded up
  int32_t nBayerPattern = 2;         // tarvik::BayerPattern of the mono frames' mosaic
  std::vector<FixedMode> fixedModes;
  std::vector<Format7Mode> format7Modes;
  FeatureSpec features[kFeatureSlots];
  size_t nDefaultMode = 0;  // index in fixedModes
  int32_t nDefaultRate = 0;
};

CameraProfile MakeProfile(ProfileId id);

// The profile of a camera that plays a recording back: a 1.31 camera without trigger or
// memory channels, with every feature, offering one fixed mode of the recording's kind and size
// (the IIDC mode's numbers when there is one, else format 0 with the vendor word
// kPlaybackModeWord) at the IIDC rates up to the recorded rate (1 % over it counts as it; a
// recording slower than 1.875 frames/s is offered at 1.875).
constexpr uint32_t kPlaybackModeWord = 0x04000000;
CameraProfile PlaybackProfile(tarvik::InputKind kind, int32_t width, int32_t height,
                              double frameRate);

// The profile a name chooses: "1.31", "1.30", "no-trigger" or "many-modes" (a profile's
// name); false for any other text.
bool ProfileFromName(const std::string& name, ProfileId* id);

// The IIDC rates' intervals and the nearest rate of an interval (iidc/iidc_rates.h).
using iidc::NearestRate;
using iidc::RateInterval;

}  // namespace simcam
