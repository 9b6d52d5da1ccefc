/*
 * Reads pixel values out of raw frame buffers and maps between the video area and the frame.
 * ViewOf picks the source and destination rectangles for a zoom, PixelUnder turns a cursor
 * position back into a frame pixel through that same view, and RawSamples and ShownColour fetch
 * the values there for PixelText to join. The histogram functions walk whole frames with a step.
 * Coordinates are top-down throughout; each reader turns the row over itself where the storage is
 * bottom-up, and checks the buffer size before it touches a row.
 */
#include "inspect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "frame_layout.h"

namespace viewer {
namespace {

// Row r (top-down) of a shown frame, null when the frame is too small.
const uint8_t* ShownRow(const uint8_t* bgr, size_t bytes, int32_t width, int32_t height,
                        int32_t r) {
  const int32_t rows = std::abs(height);
  const int64_t stride = tarvik::DestStride(width);
  // The size test covers the whole frame whatever r is, so a caller that gets row 0 may go on to
  // read every row; r itself is not checked.
  if (width <= 0 || rows == 0 || int64_t(bytes) < stride * rows) return nullptr;
  // In a bottom-up frame of 480 rows, shown row 0 is stored row 479.
  const int32_t stored = height < 0 ? r : rows - 1 - r;  // bottom-up unless the height is negative
  return bgr + stride * stored;
}

}  // namespace

bool CountShown(const uint8_t* bgr, size_t bytes, int32_t width, int32_t height, int32_t step,
                Histogram* h) {
  const int32_t rows = std::abs(height);
  if (!ShownRow(bgr, bytes, width, height, 0) || step < 1) return false;
  // Filled only after the checks, so a refused frame leaves the earlier counts as they were.
  h->red.assign(256, 0);
  h->green.assign(256, 0);
  h->blue.assign(256, 0);
  h->pixels = 0;
  // Step 2 on a 5 x 3 frame takes x 0, 2, 4 and y 0, 2: 6 pixels.
  for (int32_t y = 0; y < rows; y += step) {
    const uint8_t* row = ShownRow(bgr, bytes, width, height, y);
    for (int32_t x = 0; x < width; x += step) {
      ++h->blue[row[3 * x]];
      ++h->green[row[3 * x + 1]];
      ++h->red[row[3 * x + 2]];
      ++h->pixels;
    }
  }
  return true;
}

bool CountRaw(tarvik::InputKind kind, const uint8_t* frame, size_t bytes, int32_t width,
              int32_t height, int32_t dataBits, int32_t step, Histogram* h) {
  // Cleared before the kind is looked at, so no counts of an earlier mono frame survive a change
  // to a colour kind.
  h->raw.clear();
  if (kind != tarvik::kY800 && kind != tarvik::kY160) return true;
  const int64_t stride = tarvik::SourceRowStride(kind, width);
  if (width <= 0 || height <= 0 || step < 1 || stride <= 0 || int64_t(bytes) < stride * height)
    return false;
  // 12 data bits give 4096 bins with 4095 as the top value; a setting outside 8 to 16 is pulled
  // into that range, which bounds the table at 65536 bins.
  const int32_t bits = kind == tarvik::kY800 ? 8 : std::clamp(dataBits, 8, 16);
  h->raw.assign(size_t(1) << bits, 0);
  const uint32_t top = (1u << bits) - 1;
  for (int32_t y = 0; y < height; y += step) {
    const uint8_t* row = frame + stride * y;
    for (int32_t x = 0; x < width; x += step) {
      const uint32_t v =
          kind == tarvik::kY800 ? row[x] : uint32_t(row[2 * x] << 8 | row[2 * x + 1]);
      ++h->raw[std::min(v, top)];  // a sample beyond its bits counts as the top value
    }
  }
  return true;
}

int32_t Magnification(Zoom zoom) {
  switch (zoom) {
    case Zoom::kFit:
      return 0;
    case Zoom::k1:
      return 1;
    case Zoom::k2:
      return 2;
    case Zoom::k4:
      return 4;
    case Zoom::k8:
      return 8;
  }
  // Reached only by a value outside the enumerators; it is treated as kFit.
  return 0;
}

View ViewOf(Zoom zoom, int32_t areaWidth, int32_t areaHeight, int32_t videoWidth,
            int32_t videoHeight, int32_t centerX, int32_t centerY) {
  View v;
  const int32_t m = Magnification(zoom);
  // Sizes below 1 must leave here: the clamps further down need an upper bound of at least 1.
  if (areaWidth <= 0 || areaHeight <= 0 || videoWidth <= 0 || videoHeight <= 0) return v;
  if (m == 0) {
    v.source = Rect{0, 0, videoWidth, videoHeight};
    v.dest = FitVideo(areaWidth, areaHeight, videoWidth, videoHeight);
    return v;
  }
  // As many whole frame pixels as the area shows at m:1, at least one.
  const int32_t w = std::clamp(areaWidth / m, 1, videoWidth);
  const int32_t h = std::clamp(areaHeight / m, 1, videoHeight);
  // An area 640 wide at 4:1 shows w = 160 pixels. In a frame 1280 wide, centre 10 would start at
  // -70 and is moved to 0; centre 1270 would start at 1190 and is moved to 1120.
  v.source = Rect{std::clamp(centerX - w / 2, 0, videoWidth - w),
                  std::clamp(centerY - h / 2, 0, videoHeight - h), w, h};
  // Centres the picture and leaves a margin where the area is no multiple of m: 642 at 4:1 gives
  // 640 with 1 pixel at the left. An area narrower than one magnified pixel gets a negative
  // offset: 5 at 8:1 starts at -1.
  v.dest = Rect{(areaWidth - w * m) / 2, (areaHeight - h * m) / 2, w * m, h * m};
  return v;
}

// Scales the odd number 2 * offset + 1 over twice the width, which is the pixel's centre in whole
// numbers. For 160 frame pixels shown on 640, offset 5 gives 11 * 160 / 1280 = 1 and the last
// offset, 639, gives 159, so the result stays inside the source. The product is taken in 64 bits
// to keep it from overflowing.
std::optional<Point> PixelUnder(const View& v, int32_t areaX, int32_t areaY) {
  const Rect& d = v.dest;
  if (d.width <= 0 || d.height <= 0 || areaX < d.x || areaY < d.y || areaX >= d.x + d.width ||
      areaY >= d.y + d.height)
    return std::nullopt;
  // The frame pixel under the area pixel's centre.
  return Point{
      v.source.x + int32_t((2 * int64_t(areaX - d.x) + 1) * v.source.width / (2 * d.width)),
      v.source.y + int32_t((2 * int64_t(areaY - d.y) + 1) * v.source.height / (2 * d.height))};
}

std::string RawSamples(tarvik::InputKind kind, const uint8_t* frame, size_t bytes, int32_t width,
                       int32_t height, int32_t x, int32_t y) {
  const int64_t stride = tarvik::SourceRowStride(kind, width);
  // x >= 0 together with x < width also rules out a width of 0 or less, and likewise for the
  // height.
  if (x < 0 || y < 0 || x >= width || y >= height || stride <= 0 ||
      int64_t(bytes) < stride * height)
    return "";
  char text[64];
  auto yuv = [&](int luma, int u, int v) {
    std::snprintf(text, sizeof text, "Y %d U %d V %d", luma, u, v);
    return std::string(text);
  };
  const uint8_t* row = frame + stride * y;
  switch (kind) {
    case tarvik::kY800:
      return "raw " + std::to_string(row[x]);
    case tarvik::kY160:
      return "raw " + std::to_string(row[2 * x] << 8 | row[2 * x + 1]);
    case tarvik::kY422: {  // U Y0 V Y1 per two pixels
      // Pixel 5 lies in the group at byte 8 and is its second pixel, so its luma is p[3].
      const uint8_t* p = row + 4 * (x / 2);
      return yuv(p[1 + 2 * (x % 2)], p[0], p[2]);
    }
    case tarvik::kY411: {  // U Y0 Y1 V Y2 Y3 per four pixels
      // Offsets of the four lumas within the 6 bytes, stepping over V at 3: pixel 6 is in the
      // group at byte 6 and reads p[4].
      static const int kLuma[4] = {1, 2, 4, 5};
      const uint8_t* p = row + 6 * (x / 4);
      return yuv(p[kLuma[x % 4]], p[0], p[3]);
    }
    case tarvik::kY444: {  // U Y V per pixel
      const uint8_t* p = row + 3 * x;
      return yuv(p[1], p[0], p[2]);
    }
    case tarvik::kRGB24: {  // bottom-up BGR
      const uint8_t* p = frame + stride * (height - 1 - y) + 3 * x;
      std::snprintf(text, sizeof text, "raw B %d G %d R %d", p[0], p[1], p[2]);
      return text;
    }
    default:
      return "";
  }
}

bool ShownColour(const uint8_t* bgr, size_t bytes, int32_t width, int32_t height, int32_t x,
                 int32_t y, uint8_t rgb[3]) {
  if (x < 0 || y < 0 || x >= width || y >= std::abs(height)) return false;
  const uint8_t* row = ShownRow(bgr, bytes, width, height, y);
  if (!row) return false;
  // Stored blue first, handed out red first.
  rgb[0] = row[3 * x + 2];
  rgb[1] = row[3 * x + 1];
  rgb[2] = row[3 * x];
  return true;
}

std::string PixelText(const Point& p, const std::string& raw, const uint8_t rgb[3]) {
  char text[128];
  std::snprintf(text, sizeof text, "x %d y %d  %s%sR %d G %d B %d", int(p.x), int(p.y), raw.c_str(),
                raw.empty() ? "" : "  ", rgb[0], rgb[1], rgb[2]);
  return text;
}

}  // namespace viewer
