// What the viewer's tools read from the frames: the histogram of the shown frame (and of the
// camera's samples for the mono kinds), the zoomed view of the video and the pixel under the
// cursor, with the camera's raw samples there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pixel_kinds.h"
#include "status.h"

namespace viewer {

// Counts per value of every step-th pixel of every step-th row (step 1: every pixel).
struct Histogram {
  std::vector<uint32_t> red, green, blue;  // 256 bins each; empty before CountShown
  std::vector<uint32_t> raw;  // the camera's samples of a mono kind: 2^bits bins; else empty
  uint32_t pixels = 0;        // pixels counted (of the shown frame)
};
// A shown frame: bottom-up BGR rows tarvik::DestStride(width) apart (a negative height: top
// down). False when bytes are too few for it.
bool CountShown(const uint8_t* bgr, size_t bytes, int32_t width, int32_t height, int32_t step,
                Histogram* histogram);
// A camera frame of Y800 (8-bit samples) or Y160 (16-bit, most significant byte first, of
// which dataBits count); other kinds leave raw empty. False when bytes are too few.
bool CountRaw(tarvik::InputKind kind, const uint8_t* frame, size_t bytes, int32_t width,
              int32_t height, int32_t dataBits, int32_t step, Histogram* histogram);

enum class Zoom { kFit, k1, k2, k4, k8 };
// The magnification of a zoom, 0 for kFit.
int32_t Magnification(Zoom zoom);

// What the renderer shows: the source rectangle of the frame, stretched to the destination
// rectangle of the video area.
struct View {
  Rect source;
  Rect dest;
};
// The view of a frame in an area at a zoom. centerX, centerY (frame pixels) is the point the
// view is centred on when it magnifies; it is moved so that the view stays inside the frame.
View ViewOf(Zoom zoom, int32_t areaWidth, int32_t areaHeight, int32_t videoWidth,
            int32_t videoHeight, int32_t centerX, int32_t centerY);

struct Point {
  int32_t x = 0, y = 0;
};
// The frame pixel under a point of the video area (top-left origin), none outside the picture.
std::optional<Point> PixelUnder(const View& view, int32_t areaX, int32_t areaY);

// The camera's samples of pixel (x, y) of a frame as the kind packs them (top-down rows
// SourceRowStride apart; RGB24 bottom-up): "raw 201" (Y800, Y160), "Y 120 U 128 V 130" (the
// YUV kinds: the pixel's luma and the chroma it shares), "raw B 12 G 34 R 201" (RGB24); empty
// when the frame is too small or the pixel outside it.
std::string RawSamples(tarvik::InputKind kind, const uint8_t* frame, size_t bytes, int32_t width,
                       int32_t height, int32_t x, int32_t y);

// The colour of pixel (x, y) (top-down) of a shown frame (as CountShown takes it); false outside.
bool ShownColour(const uint8_t* bgr, size_t bytes, int32_t width, int32_t height, int32_t x,
                 int32_t y, uint8_t rgb[3]);

// "x 12 y 34  raw 201  R 200 G 31 B 12": the status bar's readout.
std::string PixelText(const Point& p, const std::string& raw, const uint8_t rgb[3]);

}  // namespace viewer
