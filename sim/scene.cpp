#include "scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "converter.h"

namespace simcam {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMax10 = 1023;

struct Rgb {
  int r, g, b;
};

// The scene's horizontal bands: colour bars over the top half, a grey card with a white square
// moving across it (the square's own band), a grey ramp at the bottom.
enum Band { kBarsBand, kCardBand, kSquareBand, kRampBand, kBands };

Band BandOf(double v) {
  if (v < 0.5) return kBarsBand;
  if (v < 0.75) return v >= 0.55 && v < 0.70 ? kSquareBand : kCardBand;
  return kRampBand;
}

// What the scene reflects at u in [0, 1) in a band.
Rgb Reflectance(double u, Band band, uint64_t frame) {
  static const Rgb kBars[8] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                               {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
  switch (band) {
    case kBarsBand:
      return kBars[std::min(7, int(u * 8))];
    case kSquareBand: {
      const double x0 = double(frame % 128) / 128.0;
      const double dx = u - x0 < 0 ? u - x0 + 1 : u - x0;
      if (dx < 0.125) return {230, 230, 230};
      return {128, 128, 128};
    }
    case kCardBand:
      return {128, 128, 128};
    default: {
      const int g = std::min(255, int(u * 256));
      return {g, g, g};
    }
  }
}

double Wrap(double t) { return t - std::floor(t); }

// So that every part of the picture moves, each eighth of the scene down and across is a cell
// whose top 1/64 of the scene is a frame counter: eight blocks 1/64 wide, bits 7 (left) to 0
// (right) of the frame number, a set bit's block in contrast to the scene under it. A region of
// an eighth of the sensor each way holds a whole counter, whose last block changes with every
// frame; frame 0 (and every 256th) shows none.
constexpr int kCells = 8, kCounterBits = 8;

bool InCounter(double v) { return Wrap(v * kCells) * kCounterBits < 1; }

Rgb Counter(double u, uint64_t frame, Rgb c) {
  const int bit = kCounterBits - 1 - int(u * kCells * kCounterBits) % kCounterBits;
  if (!(frame >> bit & 1)) return c;
  auto contrast = [](int v) { return v >= 128 ? v - 64 : v + 64; };
  return {contrast(c.r), contrast(c.g), contrast(c.b)};
}

// The light, exposure, white balance, gamma and black level for one channel, as a table from
// reflectance to 10-bit sensor value.
void ChannelTable(const SceneParams& p, double light, double balance, int* table) {
  const double exposure =
      double(p.nShutter) / kNeutralShutter * (1.0 + double(p.nGain - kNeutralGain) / 170.0);
  const double exponent = double(kNeutralGamma) / std::max(1, p.nGamma);
  const double offset = double(p.nBrightness - kNeutralBrightness) * 4.0;
  for (int s = 0; s < 256; ++s) {
    double x = std::clamp(s / 255.0 * light * exposure * balance, 0.0, 1.0);
    double out = std::pow(x, exponent) * kMax10 + offset;
    table[s] = int(std::lround(std::clamp(out, 0.0, double(kMax10))));
  }
}

// Hue turns and saturation scales the colour differences B - Y and R - Y.
struct ColourTurn {
  bool identity;
  double a, b;  // k cos(angle), k sin(angle)
};

ColourTurn MakeColourTurn(const SceneParams& p) {
  const double angle = double(p.nHue - kNeutralHue) / 128.0 * kPi;
  const double k = double(p.nSaturation) / kNeutralSaturation;
  return {p.nHue == kNeutralHue && p.nSaturation == kNeutralSaturation, k * std::cos(angle),
          k * std::sin(angle)};
}

int Clamp10(double v) { return int(std::lround(std::clamp(v, 0.0, double(kMax10)))); }

Rgb Turn(const ColourTurn& t, Rgb c) {
  if (t.identity) return c;
  const double y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  const double cb = c.b - y, cr = c.r - y;
  const double cb2 = t.a * cb - t.b * cr, cr2 = t.b * cb + t.a * cr;
  return {Clamp10(y + cr2), Clamp10(y - (0.299 * cr2 + 0.114 * cb2) / 0.587), Clamp10(y + cb2)};
}

uint8_t Byte(int v10) { return uint8_t(v10 >> 2); }

struct Yuv {
  int y, u, v;
};

// Full-range YCbCr of an 8-bit colour, the inverse of the core's YUV conversion.
Yuv ToYuv(double r, double g, double b) {
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {byte(y), byte(128 + (b - y) / 1.772), byte(128 + (r - y) / 1.402)};
}

// Mean YUV of n pixels of a row of 10-bit colours.
Yuv MeanYuv(const Rgb* px, int n) {
  double r = 0, g = 0, b = 0;
  for (int i = 0; i < n; ++i) {
    r += px[i].r;
    g += px[i].g;
    b += px[i].b;
  }
  return ToYuv(r / (4.0 * n), g / (4.0 * n), b / (4.0 * n));
}

int LumaOf(const Rgb& c) { return ToYuv(c.r / 4.0, c.g / 4.0, c.b / 4.0).y; }

// Colour of the mosaic at (x, y): 0 red, 1 green, 2 blue.
int MosaicChannel(int32_t pattern, int x, int y) {
  static const int kSites[4][2][2] = {
      {{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}, {{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}};
  return kSites[pattern & 3][y & 1][x & 1];
}

int Channel(const Rgb& c, int channel) { return channel == 0 ? c.r : channel == 1 ? c.g : c.b; }

void EncodeRow(const SceneParams& p, const Rgb* px, int y, uint8_t* out) {
  const int w = p.nWidth;
  switch (p.nKind) {
    case tarvik::kY411:  // U Y0 Y1 V Y2 Y3 per four pixels
      for (int x = 0; x + 4 <= w; x += 4, out += 6) {
        Yuv m = MeanYuv(px + x, 4);
        out[0] = uint8_t(m.u);
        out[1] = uint8_t(LumaOf(px[x]));
        out[2] = uint8_t(LumaOf(px[x + 1]));
        out[3] = uint8_t(m.v);
        out[4] = uint8_t(LumaOf(px[x + 2]));
        out[5] = uint8_t(LumaOf(px[x + 3]));
      }
      break;
    case tarvik::kY422:  // U Y0 V Y1 per two pixels
      for (int x = 0; x + 2 <= w; x += 2, out += 4) {
        Yuv m = MeanYuv(px + x, 2);
        out[0] = uint8_t(m.u);
        out[1] = uint8_t(LumaOf(px[x]));
        out[2] = uint8_t(m.v);
        out[3] = uint8_t(LumaOf(px[x + 1]));
      }
      break;
    case tarvik::kY444:  // U Y V per pixel
      for (int x = 0; x < w; ++x, out += 3) {
        Yuv c = MeanYuv(px + x, 1);
        out[0] = uint8_t(c.u);
        out[1] = uint8_t(c.y);
        out[2] = uint8_t(c.v);
      }
      break;
    case tarvik::kY800:
      for (int x = 0; x < w; ++x)
        out[x] = Byte(Channel(px[x], MosaicChannel(p.nBayerPattern, x, y)));
      break;
    case tarvik::kY160:  // most significant byte first
      for (int x = 0; x < w; ++x, out += 2) {
        const int s = Channel(px[x], MosaicChannel(p.nBayerPattern, x, y)) << (kY160DataBits - 10);
        out[0] = uint8_t(s >> 8);
        out[1] = uint8_t(s);
      }
      break;
    case tarvik::kRGB24:
      for (int x = 0; x < w; ++x, out += 3) {
        out[0] = Byte(px[x].b);
        out[1] = Byte(px[x].g);
        out[2] = Byte(px[x].r);
      }
      break;
    case tarvik::kInputNone:  // Render refuses it before a row is made
      break;
  }
}

}  // namespace

size_t RenderScene(const SceneParams& p, uint64_t frame, uint8_t* dst, size_t bytes) {
  const int64_t size = tarvik::FrameBytes(p.nKind, p.nWidth, p.nHeight, tarvik::RowLayout::kPadded);
  if (size <= 0 || p.nWidth % 4 != 0 || !tarvik::FrameSizeOk(p.nWidth, p.nHeight) ||
      p.nSensorWidth <= 0 || p.nSensorHeight <= 0 || uint64_t(size) > bytes)
    return 0;
  const int64_t stride = tarvik::SourceRowStride(p.nKind, p.nWidth);
  const int64_t rowBytes = tarvik::SourceRowBytes(p.nKind, p.nWidth);
  int tables[3][256];
  ChannelTable(p, kLightRed, double(p.nRed) / kNeutralWhiteBalance, tables[0]);
  ChannelTable(p, 1.0, 1.0, tables[1]);
  ChannelTable(p, kLightBlue, double(p.nBlue) / kNeutralWhiteBalance, tables[2]);
  const ColourTurn turn = MakeColourTurn(p);
  const double scale = 1.0 + double(p.nZoom - kNeutralZoom) / 64.0;
  const double panU = double(p.nPan - kNeutralPanTilt) / 256.0;
  const double tiltV = double(p.nTilt - kNeutralPanTilt) / 256.0;

  // A column's scene coordinate is the same on every row.
  std::vector<double> us(size_t(p.nWidth));
  for (int x = 0; x < p.nWidth; ++x) {
    const double u0 = (p.nLeft + x + 0.5) / p.nSensorWidth;
    us[size_t(x)] = Wrap(0.5 + (u0 - 0.5) / scale + panU);
  }
  // A row shows its band, with or without the counters: each such kind of row is rendered once
  // per frame (once per row parity for a mosaic) and copied to the other rows of its kind.
  const bool mosaic = tarvik::IsMosaic(p.nKind);
  const uint8_t* done[kBands][2][2] = {};
  std::vector<Rgb> row(size_t(p.nWidth));
  for (int y = 0; y < p.nHeight; ++y) {
    const double v0 = (p.nTop + y + 0.5) / p.nSensorHeight;
    const double v = Wrap(0.5 + (v0 - 0.5) / scale + tiltV);
    const Band band = BandOf(v);
    const bool counter = InCounter(v);
    // RGB24 is a bottom-up DIB; the camera kinds are top-down.
    const int64_t line = p.nKind == tarvik::kRGB24 ? p.nHeight - 1 - y : y;
    uint8_t* out = dst + line * stride;
    const uint8_t*& same = done[band][counter][mosaic ? y & 1 : 0];
    if (same) {
      std::memcpy(out, same, size_t(rowBytes));
      continue;
    }
    for (int x = 0; x < p.nWidth; ++x) {
      const double u = us[size_t(x)];
      Rgb s = Reflectance(u, band, frame);
      if (counter) s = Counter(u, frame, s);
      row[size_t(x)] = Turn(turn, {tables[0][s.r], tables[1][s.g], tables[2][s.b]});
    }
    EncodeRow(p, row.data(), y, out);
    same = out;
  }
  return size_t(size);
}

}  // namespace simcam
