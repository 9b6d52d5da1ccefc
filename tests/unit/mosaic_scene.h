// Mosaics of a scene for the demosaic tests: which colour each site of a pattern samples, and a
// plane of any sample type taken from a scene given per site.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace tarvik_test {

// The colour at (r, x) of pattern p: 0 blue, 1 green, 2 red.
inline int SiteColour(int pattern, int r, int x) {
  static const int kRowColours[4][2][2] = {
      {{1, 0}, {2, 1}}, {{0, 1}, {1, 2}}, {{2, 1}, {1, 0}}, {{1, 2}, {0, 1}}};
  return kRowColours[pattern][r % 2][x % 2];
}

struct Bgr {
  int b, g, r;
};

// A w x h plane of Sample, each site holding its pattern colour of at(r, x).
template <typename Sample>
std::vector<Sample> Mosaic(int w, int h, int pattern, const std::function<Bgr(int, int)>& at) {
  std::vector<Sample> plane(size_t(w) * h);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      const Bgr c = at(r, x);
      const int colour = SiteColour(pattern, r, x);
      plane[size_t(r) * w + x] = Sample(colour == 0 ? c.b : colour == 1 ? c.g : c.r);
    }
  return plane;
}

}  // namespace tarvik_test
