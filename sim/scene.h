// The moving test scene the simulated camera sees, and how its features change the picture.
// Frames come out in the byte layouts of the conversion core's input kinds: packed YUV top-down,
// Y800 and Y160 as a Bayer mosaic top-down, RGB24 as a bottom-up BGR DIB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel_kinds.h"

namespace simcam {

// Feature values at which the picture is the scene as it is lit.
constexpr int32_t kNeutralBrightness = 128;    // black level offset of (value - 128) / 255
constexpr int32_t kNeutralShutter = 500;       // exposure scales with shutter / 500
constexpr int32_t kNeutralGain = 0;            // and with 1 + gain / 170
constexpr int32_t kNeutralWhiteBalance = 512;  // red and blue scale with value / 512
constexpr int32_t kNeutralHue = 128;           // chroma turns by (hue - 128) / 128 * 180 degrees
constexpr int32_t kNeutralSaturation = 128;    // chroma scales with saturation / 128
constexpr int32_t kNeutralGamma = 100;         // output = input ^ (100 / gamma)
constexpr int32_t kNeutralZoom = 0;            // magnification 1 + zoom / 64
constexpr int32_t kNeutralPanTilt = 128;       // the view moves by (value - 128) / 256 of the scene

// Significant bits of the Y160 samples.
constexpr int32_t kY160DataBits = 10;

struct SceneParams {
  tarvik::InputKind nKind = tarvik::kInputNone;
  int32_t nWidth = 0, nHeight = 0;
  // The frame is the part at (nLeft, nTop) of a sensor area this large (a Format_7 region);
  // a fixed mode sees the whole scene.
  int32_t nSensorWidth = 0, nSensorHeight = 0;
  int32_t nLeft = 0, nTop = 0;
  int32_t nBayerPattern = 0;  // tarvik::BayerPattern of the mono kinds' mosaic
  int32_t nBrightness = kNeutralBrightness;
  int32_t nShutter = kNeutralShutter;
  int32_t nGain = kNeutralGain;
  int32_t nRed = kNeutralWhiteBalance, nBlue = kNeutralWhiteBalance;
  int32_t nHue = kNeutralHue;
  int32_t nSaturation = kNeutralSaturation;
  int32_t nGamma = kNeutralGamma;
  int32_t nZoom = kNeutralZoom;
  int32_t nPan = kNeutralPanTilt, nTilt = kNeutralPanTilt;
};

// The scene's light is bluish: red reaches the sensor at 0.8, blue at 1.25 of green, so the
// white balance that makes grey grey is red 640, blue 410.
constexpr double kLightRed = 0.8, kLightBlue = 1.25;

// Renders frame number `frame` into dst. Returns the bytes written (the kind's input size),
// or 0 with nothing written when dst is smaller or the kind or size is not one we render.
size_t RenderScene(const SceneParams& p, uint64_t frame, uint8_t* dst, size_t bytes);

}  // namespace simcam
