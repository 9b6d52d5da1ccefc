// Renders the built-in sample: a synthetic colourful scene (colour bars, a hue sweep, a grey
// ramp, overlapping colour discs, a star of fine spokes) mosaiced into an 8-bit Bayer plane of
// the sample's pattern and written as a binary PGM.
// Usage: tarvik-make-sample OUT.pgm
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "file_io.h"
#include "sample_scene.h"

namespace {

struct Rgb {
  double r, g, b;
};

constexpr double kPi = 3.14159265358979323846;

Rgb Hue(double h) {  // h in [0, 1): fully saturated colour
  double k = h * 6.0;
  auto f = [k](double n) {
    double t = std::fmod(n + k, 6.0);
    return 1.0 - std::fmax(0.0, std::fmin(std::fmin(t, 4.0 - t), 1.0));
  };
  return {f(5.0), f(3.0), f(1.0)};
}

Rgb ColourBars(double x) {
  static const Rgb kBars[8] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                               {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
  int i = int(x / (tarvik::kSampleWidth / 8.0));
  return kBars[i < 0 ? 0 : i > 7 ? 7 : i];
}

// Red, green and blue discs that add up where they overlap, on a dark diagonal gradient.
Rgb Discs(double x, double y) {
  double t = (x + (y - 90.0)) / 310.0;
  Rgb c = {0.15 + 0.25 * t, 0.12, 0.35 - 0.2 * t};
  const double cx[3] = {62, 98, 80}, cy[3] = {140, 140, 172}, radius = 34;
  bool in[3];
  for (int i = 0; i < 3; ++i) in[i] = std::hypot(x - cx[i], y - cy[i]) < radius;
  if (in[0] || in[1] || in[2]) c = {in[0] ? 0.95 : 0.0, in[1] ? 0.9 : 0.0, in[2] ? 0.95 : 0.0};
  // A thin white ring around everything: a fine curved edge.
  double d = std::hypot(x - 80, y - 152);
  if (std::fabs(d - 60) < 0.6) c = {1, 1, 1};
  return c;
}

// A star of 24 black and white spokes: detail from coarse down to finer than the mosaic.
Rgb Star(double x, double y) {
  const double cx = 240, cy = 165;
  double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
  if (r > 70) {
    double v = 0.35 + 0.3 * (y - 90) / 150.0;  // background: a vertical grey gradient
    return {v, v * 0.95, v * 0.85};
  }
  double a = std::atan2(dy, dx);
  bool white = std::fmod(a / (2 * kPi) * 24 + 24, 2.0) < 1.0;
  return white ? Rgb{0.95, 0.95, 0.95} : Rgb{0.05, 0.05, 0.05};
}

Rgb Scene(double x, double y) {
  if (y < 40) return ColourBars(x);
  if (y < 70) return Hue(x / tarvik::kSampleWidth);
  if (y < 90) {
    double v = x / tarvik::kSampleWidth;
    return {v, v, v};
  }
  return x < 160 ? Discs(x, y) : Star(x, y);
}

// 4x4 samples per pixel, so edges are smooth and the fine spokes blend to grey.
Rgb Pixel(int px, int py) {
  Rgb sum = {0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      Rgb c = Scene(px + (i + 0.5) / 4, py + (j + 0.5) / 4);
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
    }
  }
  return {sum.r / 16, sum.g / 16, sum.b / 16};
}

unsigned char Byte(double v) {
  long n = std::lround(v * 255.0);
  return static_cast<unsigned char>(n < 0 ? 0 : n > 255 ? 255 : n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvik-make-sample OUT.pgm\n");
    return 1;
  }
  static_assert(tarvik::kSamplePattern == tarvik::kRG_GB, "the mosaic below is RG/GB");
  const int w = tarvik::kSampleWidth, h = tarvik::kSampleHeight;
  std::vector<unsigned char> plane(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb c = Pixel(x, y);
      bool evenRow = y % 2 == 0, evenCol = x % 2 == 0;
      double v = evenRow ? (evenCol ? c.r : c.g) : (evenCol ? c.g : c.b);
      plane[size_t(y) * w + x] = Byte(v);
    }
  }
  char header[32];
  int headerBytes = std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", w, h);
  std::string data(header, size_t(headerBytes));
  data.append(plane.begin(), plane.end());
  std::string error;
  if (!files::ReplaceWith(argv[1], data.data(), data.size(), false, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
