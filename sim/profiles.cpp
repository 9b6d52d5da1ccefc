#include "profiles.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "converter.h"
#include "driver_records.h"
#include "iidc_registers.h"
#include "scene.h"
#include "stream_lists.h"

namespace simcam {

using namespace iidc;

namespace {

using tarvik::kY160;
using tarvik::kY800;

// What an S400 bus carries: 4096 bytes in each of 8000 cycles a second.
constexpr int64_t kBusBytesPerSecond = 4096 * 8000;
constexpr int32_t kFastestRate = 5;  // 60 frames/s

// A fixed mode offers the rates from 1.875 frames/s up to the fastest the bus carries.
FixedMode Fixed(int32_t format, int32_t mode, tarvik::InputKind kind, int32_t w, int32_t h,
                uint32_t modeWord = 0) {
  const int64_t frameBytes = tarvik::InputSize(kind, w, h);
  uint32_t mask = 0;
  for (int32_t r = 0; r <= kFastestRate; ++r) {
    if (frameBytes * iidc::RateNumerator(r) <= kBusBytesPerSecond * iidc::kRateDenominator)
      mask |= 1u << r;
  }
  return FixedMode{format, modeWord ? modeWord : uint32_t(mode) << 29, kind, w, h, mask};
}

Format7Mode Scalable(int32_t mode, int32_t maxW, int32_t maxH, int32_t unitW, int32_t unitH,
                     uint32_t codings, int32_t coding, int32_t bytesPerPacket) {
  Format7Mode m{};
  m.nMode = mode;
  m.nMaxWidth = m.nWidth = maxW;  // the factory region is the whole sensor
  m.nMaxHeight = m.nHeight = maxH;
  m.nUnitWidth = unitW;
  m.nUnitHeight = unitH;
  m.nUnitBytes = 8;
  m.nBusMaxBytes = 4096;
  m.dwCodingMask = codings;
  m.nCoding = coding;
  m.nBytesPerPacket = bytesPerPacket;
  return m;
}

void SetFeature(CameraProfile& p, int32_t id, int32_t lo, int32_t hi, int32_t def, bool aut,
                bool onePush, int32_t target) {
  FeatureSpec& f = p.features[id];
  f.bPresent = true;
  f.nMinimum = lo;
  f.nMaximum = hi;
  f.nDefault = def;
  f.bAuto = aut;
  f.bOnePush = onePush;
  f.nTarget = target;
}

// Defaults are the scene's neutral values where it has them. The automatic targets of auto
// exposure, white balance and focus differ from their defaults; for brightness, shutter and gain
// the target is the default itself.
void AllFeatures(CameraProfile& p) {
  SetFeature(p, kFeatureBrightness, 0, 255, kNeutralBrightness, true, false, kNeutralBrightness);
  SetFeature(p, kFeatureAutoExposure, 0, 1023, 512, true, false, 600);
  SetFeature(p, kFeatureSharpness, 0, 255, 64, false, false, 64);
  // Automatic white balance and one push make grey grey under the scene's bluish light.
  SetFeature(p, kFeatureWhiteBalance, 0, 1023, kNeutralWhiteBalance, true, true,
             int32_t(std::lround(kNeutralWhiteBalance / kLightRed)));
  // SetFeature writes only the red half, so blue follows here. The targets undo the light: 512 /
  // 0.8 = 640 for red, 512 / 1.25 = 409.6, rounded to 410, for blue.
  p.features[kFeatureWhiteBalance].nDefault2 = kNeutralWhiteBalance;
  p.features[kFeatureWhiteBalance].nTarget2 =
      int32_t(std::lround(kNeutralWhiteBalance / kLightBlue));
  SetFeature(p, kFeatureHue, 0, 255, kNeutralHue, false, false, kNeutralHue);
  SetFeature(p, kFeatureSaturation, 0, 255, kNeutralSaturation, false, false, kNeutralSaturation);
  SetFeature(p, kFeatureGamma, 50, 250, kNeutralGamma, false, false, kNeutralGamma);
  SetFeature(p, kFeatureShutter, 1, 4095, kNeutralShutter, true, true, kNeutralShutter);
  SetFeature(p, kFeatureGain, 0, 680, kNeutralGain, true, false, kNeutralGain);
  SetFeature(p, kFeatureIris, 0, 255, 128, false, false, 128);
  SetFeature(p, kFeatureFocus, 0, 1023, 512, true, true, 300);
  SetFeature(p, kFeatureZoom, 0, 255, kNeutralZoom, false, false, kNeutralZoom);
  SetFeature(p, kFeaturePan, 0, 255, kNeutralPanTilt, false, false, kNeutralPanTilt);
  SetFeature(p, kFeatureTilt, 0, 255, kNeutralPanTilt, false, false, kNeutralPanTilt);
  SetFeature(p, kFeatureOpticalFilter, 0, 7, 0, false, false, 0);
}

// IIDC mode (format, mode) of the mode table the stream page lists, at the rates the bus carries.
FixedMode Standard(int32_t format, int32_t mode) {
  const iidc::IidcMode& row = *iidc::FindIidcMode(uint32_t(format), uint32_t(mode));
  return Fixed(format, mode, tarvik::PixelKindOfFourcc(row.biCompression)->kind, row.width,
               row.height);
}

// Every mode of the table (not the unused mode 7 of format 0, which has no size).
std::vector<FixedMode> EveryFixedMode() {
  std::vector<FixedMode> modes;
  for (const iidc::IidcMode& row : iidc::IidcModeTable)
    if (row.width > 0) modes.push_back(Standard(int32_t(row.format), int32_t(row.mode)));
  return modes;
}

// The vendor's 320x240 mono modes, told by their own mode words.
FixedMode VendorY800() { return Fixed(0, 0, kY800, 320, 240, iidc::kModeWord320x240Y800); }
FixedMode VendorY160() { return Fixed(0, 0, kY160, 320, 240, iidc::kModeWord320x240Y160); }

uint32_t Modes(std::initializer_list<int> modes) {
  uint32_t m = 0;
  for (int mode : modes) m |= 1u << mode;
  return m;
}

}  // namespace

// The steps a profile is made of.
namespace {

// A camera of every feature, free running, without memory channels.
CameraProfile Camera(const char* name) {
  CameraProfile p;
  p.name = name;
  AllFeatures(p);
  return p;
}

// Has to follow Camera, whose AllFeatures switches everything on. A cleared spec also has the
// range 0 to 0.
void WithoutFeatures(CameraProfile& p, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids) p.features[id] = FeatureSpec{};
}

// Trigger modes (and the software trigger) that the camera offers.
void WithTrigger(CameraProfile& p, uint32_t modes) {
  p.bTrigger = true;
  p.dwTriggerModes = modes;
  p.bSoftwareTrigger = true;
}

// The mode (an index in fixedModes) and rate the camera streams from the start.
void StreamsFirst(CameraProfile& p, size_t mode, int32_t rate) {
  // Neither value is checked: mode must lie inside fixedModes and rate must be set in that mode's
  // dwRateMask. Inserting a mode ahead of the default shifts the index.
  p.nDefaultMode = mode;
  p.nDefaultRate = rate;
}

CameraProfile Iidc131() {
  CameraProfile p = Camera("1.31");
  WithTrigger(p, Modes({0, 1, 2, 3, 4, 5, 14, 15}));
  p.nMemoryChannels = 3;
  p.fixedModes = {Standard(0, 0), Standard(0, 1), Standard(0, 2), Standard(0, 3),
                  Standard(0, 4), Standard(0, 5), Standard(0, 6), VendorY800(),
                  VendorY160(),   Standard(1, 2), Standard(1, 5), Standard(2, 5)};
  p.format7Modes = {Scalable(0, 1600, 1200, 8, 2, 1u << 0 | 1u << 5, 0, 4096),
                    Scalable(1, 800, 600, 4, 2, 1u << 2, 2, 3840)};
  StreamsFirst(p, 5, 4);  // Y800 640x480 at 30 frames/s
  return p;
}

// A 1.30 camera: the vendor's software trigger, intervals rounded up by its driver, a GB/RG
// mosaic, no pan, tilt or optical filter.
CameraProfile Iidc130() {
  CameraProfile p = Camera("1.30");
  p.b131 = false;
  WithoutFeatures(p, {kFeaturePan, kFeatureTilt, kFeatureOpticalFilter});
  WithTrigger(p, Modes({0, 1, 3, 15}));
  p.nMemoryChannels = 2;
  p.bIntervalsRoundedUp = true;
  p.nBayerPattern = 0;
  p.fixedModes = {Standard(0, 0), Standard(0, 3), Standard(0, 5), Standard(1, 2)};
  p.format7Modes = {Scalable(0, 1024, 768, 4, 4, 1u << 0, 0, 2048)};
  StreamsFirst(p, 1, 3);  // Y422 640x480 at 15 frames/s
  return p;
}

CameraProfile NoTrigger() {
  CameraProfile p = Camera("no-trigger");
  WithoutFeatures(p, {kFeatureIris, kFeatureZoom});
  p.fixedModes = {Standard(0, 3), Standard(0, 5)};
  p.format7Modes = {Scalable(0, 1280, 960, 8, 8, 1u << 0 | 1u << 2, 0, 4096)};
  StreamsFirst(p, 1, 4);  // Y800 640x480 at 30 frames/s
  return p;
}

// Every IIDC fixed mode, the vendor's two and four Format_7 modes: more than a page lists.
CameraProfile ManyModes() {
  CameraProfile p = Camera("many-modes");
  WithTrigger(p, Modes({0, 1, 14, 15}));
  p.nMemoryChannels = 15;
  // The vendor modes are appended behind the 23 standard ones, so index 5 below is still Y800 at
  // 640x480.
  p.fixedModes = EveryFixedMode();
  p.fixedModes.push_back(VendorY800());
  p.fixedModes.push_back(VendorY160());
  p.format7Modes = {Scalable(0, 1600, 1200, 8, 2, 1u << 0 | 1u << 5, 0, 4096),
                    Scalable(1, 800, 600, 4, 2, 1u << 1 | 1u << 2, 2, 3840),
                    Scalable(2, 640, 480, 4, 2, 1u << 3 | 1u << 4, 4, 4096),
                    Scalable(3, 320, 240, 4, 2, 1u << 0, 0, 1024)};
  StreamsFirst(p, 5, 4);  // Y800 640x480 at 30 frames/s
  return p;
}

}  // namespace

CameraProfile MakeProfile(ProfileId id) {
  switch (id) {
    case ProfileId::kIidc131:
      return Iidc131();
    case ProfileId::kIidc130:
      return Iidc130();
    case ProfileId::kNoTrigger:
      return NoTrigger();
    case ProfileId::kManyModes:
      return ManyModes();
  }
  // Reached only by a value outside the enumerators, which gets the 1.31 camera.
  return Iidc131();
}

CameraProfile PlaybackProfile(tarvik::InputKind kind, int32_t width, int32_t height,
                              double frameRate) {
  CameraProfile p = Camera("playback");
  FixedMode mode{0, kPlaybackModeWord, kind, width, height, 0};
  for (const FixedMode& m : EveryFixedMode())
    if (m.nKind == kind && m.nWidth == width && m.nHeight == height) mode = m;
  mode.dwRateMask = 1;  // 1.875 frames/s at least
  for (int32_t r = 1; r <= kFastestRate; ++r)
    if (iidc::RateFramesPerSecond(r) <= frameRate * 1.01) mode.dwRateMask |= 1u << r;
  p.fixedModes = {mode};
  for (int32_t r = 0; r < 32; ++r)
    if (mode.dwRateMask >> r & 1) StreamsFirst(p, 0, r);  // the fastest
  return p;
}

// Builds each profile to compare its name, so the names are kept in the builders alone. *id is
// left as it was when nothing matches. A new ProfileId must join this list to be found.
bool ProfileFromName(const std::string& name, ProfileId* id) {
  for (ProfileId each :
       {ProfileId::kIidc131, ProfileId::kIidc130, ProfileId::kNoTrigger, ProfileId::kManyModes}) {
    if (MakeProfile(each).name == name) {
      *id = each;
      return true;
    }
  }
  return false;
}

}  // namespace simcam
