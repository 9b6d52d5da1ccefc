// tarvik_quality: demosaic quality on natural colour images. Each image is sampled into a
// GB/RG Bayer plane (row 0: G B, row 1: R G), demosaiced by our kernels and by the peers,
// and compared with the original (PSNR in dB, a border excluded for all methods alike).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <dc1394/conversions.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "converter.h"
#include "cpu.h"
#include "demosaic.h"
#include "libraw_peer.h"
#include "png_read.h"
#include "white_balance.h"

namespace {

using tarvik_bench::RgbImage;

// Used only when the command line names no image; main joins the directory and each name with a
// slash.
const char* const kDefaultDir = "/usr/lib/python3/dist-packages/skimage/data";
const char* const kDefaultImages[] = {"astronaut.png", "chelsea.png", "coffee.png",
                                      "motorcycle_left.png", "ihc.png"};

// Our layout: even rows G B G B ..., odd rows R G R G ...
std::vector<uint8_t> Mosaic(const RgbImage& img) {
  // Channels count R = 0, G = 1, B = 2. The pixel (0, 0) keeps its G, (1, 0) its B, (0, 1) its R
  // and (1, 1) its G, so two thirds of the original samples are dropped and serve only as the
  // reference for scoring.
  const int w = img.width, h = img.height;
  std::vector<uint8_t> plane(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 1 : 2) : (x % 2 == 0 ? 0 : 1);
      plane[size_t(y) * w + x] = img.rgb[(size_t(y) * w + x) * 3 + channel];
    }
  return plane;
}

// Clears the lowest bit of both sizes, so 451x301 becomes 450x300 and the plane holds whole 2x2
// Bayer tiles. Only the last column or row is lost; the top-left pixel stays, which keeps the
// pattern's phase.
RgbImage CropEven(const RgbImage& in) {
  RgbImage out;
  out.width = in.width & ~1;
  out.height = in.height & ~1;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  // Copied row by row because an odd input width makes the source rows 3 bytes longer than the
  // output rows.
  for (int y = 0; y < out.height; ++y)
    std::memcpy(&out.rgb[size_t(y) * out.width * 3], &in.rgb[size_t(y) * in.width * 3],
                size_t(out.width) * 3);
  return out;
}

// Our kernel for pattern 0, gains x1.00; the result turned into a top-down RGB image. raw
// receives the bottom-up BGR frame as written.
RgbImage Ours(int kernel, const std::vector<uint8_t>& plane, int w, int h, int mask,
              std::vector<uint8_t>* raw) {
  // The mask outlives this call, so it is set just before the kernel runs and put back to all
  // features after it; otherwise a scalar run with mask 0 would slow or change what later callers
  // measure.
  tarvik::SetCpuFeatureMask(mask);
  std::vector<uint8_t> dst(size_t(tarvik::OutputFrameBytes(w, h)));
  tarvik::DemosaicFrame(tarvik::GainFactors{}, plane.data(), dst.data(), w, h, tarvik::kGB_RG,
                        kernel);
  tarvik::SetCpuFeatureMask(tarvik::AllCpuFeatures());
  const size_t stride = size_t(tarvik::DestStride(w));
  RgbImage out;
  out.width = w;
  out.height = h;
  out.rgb.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    // The frame is stored bottom-up: output row 0 is read from stored row h - 1. Rows are stepped
    // by DestStride, which must not be taken for 3 * w.
    const uint8_t* row = dst.data() + size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      out.rgb[(size_t(y) * w + x) * 3 + 0] = row[3 * x + 2];
      out.rgb[(size_t(y) * w + x) * 3 + 1] = row[3 * x + 1];
      out.rgb[(size_t(y) * w + x) * 3 + 2] = row[3 * x + 0];
    }
  }
  // Moved only after the loop above, which still reads dst through row.
  if (raw) *raw = std::move(dst);
  return out;
}

RgbImage OpenCv(const std::vector<uint8_t>& plane, int w, int h, int code) {
  // cv::Mat wraps the caller's memory without a copy and its constructor wants a non-const
  // pointer; the plane is only read as the source of cvtColor.
  cv::Mat in(h, w, CV_8UC1, const_cast<uint8_t*>(plane.data()));
  RgbImage out;
  out.width = w;
  out.height = h;
  out.rgb.resize(size_t(w) * h * 3);
  // A header over out.rgb. cvtColor keeps a destination whose size and type already match, so the
  // second conversion writes straight into out; with another size or type OpenCV would allocate
  // its own buffer and out.rgb would stay zero.
  cv::Mat rgb(h, w, CV_8UC3, out.rgb.data());
  cv::Mat bgr;
  cv::cvtColor(in, bgr, code);
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return out;
}

RgbImage Dc1394(const std::vector<uint8_t>& plane, int w, int h, dc1394color_filter_t tile,
                dc1394bayer_method_t method) {
  // The buffer starts zeroed and is returned even when the library reports an error, so a failure
  // shows as a message on stderr and not in the return value.
  RgbImage out;
  out.width = w;
  out.height = h;
  out.rgb.resize(size_t(w) * h * 3);
  if (dc1394_bayer_decoding_8bit(plane.data(), out.rgb.data(), uint32_t(w), uint32_t(h), tile,
                                 method) != DC1394_SUCCESS)
    std::fprintf(stderr, "dc1394_bayer_decoding_8bit failed\n");
  return out;
}

// Here n counts samples, three per pixel, not pixels. No samples gives 0, and a perfect match
// gives 99.99 in place of infinity, which keeps the means finite. Example: a mean squared error of
// 6.5025 gives 65025 / 6.5025 = 10000, so 40 dB.
double PsnrFromSse(double sse, double n) {
  if (n <= 0) return 0;
  if (sse == 0) return 99.99;
  return 10.0 * std::log10(255.0 * 255.0 * n / sse);
}

// Squared error of all three channels over the pixels `take` accepts, as PSNR.
template <class Take>
double PsnrOver(const RgbImage& a, const RgbImage& ref, Take take) {
  // Both images are indexed with the reference's width, so they must have the same size. The
  // predicate gets pixel coordinates, which lets one loop serve interior, border band and edge
  // scores.
  double sse = 0, n = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      if (!take(x, y)) continue;
      const size_t i = (size_t(y) * ref.width + x) * 3;
      for (int c = 0; c < 3; ++c) {
        const double d = double(a.rgb[i + c]) - double(ref.rgb[i + c]);
        sse += d * d;
      }
      n += 3;
    }
  return PsnrFromSse(sse, n);
}

// sRGB (8-bit) to CIELAB, D65 white.
void Lab(const uint8_t* rgb, double lab[3]) {
  // Works in three steps: undo the sRGB curve, go to XYZ relative to the white point, then apply
  // the Lab curve. White (255, 255, 255) comes out near L = 100, a = 0, b = 0, and black gives
  // exactly L = 0 up to rounding.
  double lin[3];
  for (int c = 0; c < 3; ++c) {
    const double v = rgb[c] / 255.0;
    // The matrix below holds for linear light only. The sRGB curve is a straight line near black
    // and a power above it, hence the two branches.
    lin[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  // X and Z are divided by the white point's values; Y needs no division because its white is 1.
  const double xyz[3] = {(0.4124 * lin[0] + 0.3576 * lin[1] + 0.1805 * lin[2]) / 0.95047,
                         0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2],
                         (0.0193 * lin[0] + 0.1192 * lin[1] + 0.9505 * lin[2]) / 1.08883};
  double f[3];
  // The cube root is too steep near zero, so small values take a line. At 0 it gives 16 / 116,
  // which the next step turns into L = 0.
  for (int c = 0; c < 3; ++c)
    f[c] = xyz[c] > 0.008856 ? std::cbrt(xyz[c]) : 7.787 * xyz[c] + 16.0 / 116.0;
  lab[0] = 116.0 * f[1] - 16.0;
  lab[1] = 500.0 * (f[0] - f[1]);
  lab[2] = 200.0 * (f[1] - f[2]);
}

// Mean CIE76 colour error (delta E*ab) over the pixels `take` accepts: false colours count.
template <class Take>
double MeanDeltaE(const RgbImage& a, const RgbImage& ref, Take take) {
  // Unlike PsnrOver, n counts pixels here, since the three channels give one distance. The mean is
  // of the distances themselves, not of their squares, and is 0 when no pixel is accepted.
  double sum = 0, n = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      if (!take(x, y)) continue;
      const size_t i = (size_t(y) * ref.width + x) * 3;
      double p[3], q[3];
      Lab(&a.rgb[i], p);
      Lab(&ref.rgb[i], q);
      sum += std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                       (p[2] - q[2]) * (p[2] - q[2]));
      n += 1;
    }
  return n > 0 ? sum / n : 0;
}

// The pixels of the interior (border `border` left out) whose gradient in the original is in
// the top 10 %: sum over channels of the central differences across and down.
std::vector<uint8_t> EdgeMask(const RgbImage& ref, int border) {
  const int w = ref.width, h = ref.height;
  // The value -1 marks pixels outside the measured interior. Real gradients are 0 or more, so
  // these can never reach the threshold.
  std::vector<int> grad(size_t(w) * h, -1);
  std::vector<int> values;
  // At least one pixel is left out on each side even for border 0, because the central differences
  // read x - 1, x + 1, y - 1 and y + 1.
  for (int y = std::max(border, 1); y < h - std::max(border, 1); ++y)
    for (int x = std::max(border, 1); x < w - std::max(border, 1); ++x) {
      int g = 0;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int xx, int yy) { return int(ref.rgb[(size_t(yy) * w + xx) * 3 + c]); };
        // Each channel adds at most 255 across and 255 down, so g lies in 0..1530.
        g += std::abs(at(x + 1, y) - at(x - 1, y)) + std::abs(at(x, y + 1) - at(x, y - 1));
      }
      grad[size_t(y) * w + x] = g;
      values.push_back(g);
    }
  std::vector<uint8_t> mask(size_t(w) * h, 0);
  if (values.empty()) return mask;
  // For 1000 values k is 900, and the threshold is the smallest of the top 100. At least ten
  // values are needed for index k to exist; main's size check leaves an interior of 18x18 = 324 or
  // more.
  const size_t k = values.size() - values.size() / 10;
  // Only the element at k has to be in its sorted place, so a full sort is not needed. This
  // reorders values, which is why the gradients by position are kept apart in grad.
  std::nth_element(values.begin(), values.begin() + long(k), values.end());
  const int threshold = values[k];
  // Ties with the threshold are all taken, so the mask can cover more than a tenth of the
  // interior; in a flat image the threshold is 0 and the whole interior is marked.
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = grad[i] >= threshold && grad[i] >= 0;
  return mask;
}

// 12-bit work: the photos' samples scaled to 0..4095, RGB words top-down.
constexpr int kDeepBits = 12;
// The largest 12-bit sample, 4095: the scaling target and the PSNR peak.
constexpr int kDeepTop = (1 << kDeepBits) - 1;
// The same pixel order as RgbImage, but width * 3 counts 16-bit words, not bytes, from row to row.
struct Rgb16 {
  int width = 0, height = 0;
  std::vector<uint16_t> rgb;
};

// Adding 127 before the division rounds to nearest: 128 gives (524160 + 127) / 255 = 2056, where
// the exact value is 2055.53, and 255 gives exactly 4095. The products stay near one million, well
// inside int.
Rgb16 Scaled12(const RgbImage& img) {
  Rgb16 out{img.width, img.height, std::vector<uint16_t>(img.rgb.size())};
  for (size_t i = 0; i < img.rgb.size(); ++i)
    out.rgb[i] = uint16_t((img.rgb[i] * kDeepTop + 127) / 255);
  return out;
}

// The same GB/RG layout as Mosaic.
std::vector<uint16_t> Mosaic16(const Rgb16& img) {
  const int w = img.width, h = img.height;
  std::vector<uint16_t> plane(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 1 : 2) : (x % 2 == 0 ? 0 : 1);
      plane[size_t(y) * w + x] = img.rgb[(size_t(y) * w + x) * 3 + channel];
    }
  return plane;
}

// Unlike Ours, no row is flipped here: this entry point is given its output rows top-down, so only
// B and R change places. Both row steps are passed in samples, w for the plane and 3 * w for the
// pixels.
Rgb16 Ours16(int kernel, const std::vector<uint16_t>& plane, int w, int h) {
  std::vector<uint16_t> bgr(size_t(3) * w * h);
  tarvik::DemosaicFrame16(tarvik::GainFactors{}, tarvik::PlaneRows16{plane.data(), w},
                          tarvik::PixelRows16{bgr.data(), 3 * w}, w, h, kDeepBits, tarvik::kGB_RG,
                          kernel);
  Rgb16 out{w, h, std::vector<uint16_t>(bgr.size())};
  for (size_t i = 0; i < bgr.size(); i += 3) {
    out.rgb[i] = bgr[i + 2];
    out.rgb[i + 1] = bgr[i + 1];
    out.rgb[i + 2] = bgr[i];
  }
  return out;
}

// Relies on the same wrapping as OpenCv: the final conversion must find a matching CV_16UC3
// destination to write into out.rgb.
Rgb16 OpenCv16(const std::vector<uint16_t>& plane, int w, int h, int code) {
  cv::Mat in(h, w, CV_16UC1, const_cast<uint16_t*>(plane.data()));
  Rgb16 out{w, h, std::vector<uint16_t>(size_t(3) * w * h)};
  cv::Mat rgb(h, w, CV_16UC3, out.rgb.data());
  cv::Mat bgr;
  cv::cvtColor(in, bgr, code);
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return out;
}

// The tile is fixed to GBRG, the layout of Mosaic16. The depth is passed along because the 16-bit
// words use only their low 12 bits. As in Dc1394, an error is reported on stderr and the buffer is
// still returned.
Rgb16 Dc1394Bits16(const std::vector<uint16_t>& plane, int w, int h, dc1394bayer_method_t method) {
  Rgb16 out{w, h, std::vector<uint16_t>(size_t(3) * w * h)};
  if (dc1394_bayer_decoding_16bit(plane.data(), out.rgb.data(), uint32_t(w), uint32_t(h),
                                  DC1394_COLOR_FILTER_GBRG, method, kDeepBits) != DC1394_SUCCESS)
    std::fprintf(stderr, "dc1394_bayer_decoding_16bit failed\n");
  return out;
}

// PSNR at 12 bits (peak 4095) over the interior.
double Psnr16(const Rgb16& a, const Rgb16& ref, int border) {
  // The peak of 4095 keeps these figures comparable with the 8-bit ones: an error of 16 here
  // weighs about as much as an error of 1 there, near 48 dB. An empty interior would give 99.99,
  // not the 0 of PsnrFromSse, so the caller must rule it out.
  double sse = 0, n = 0;
  for (int y = border; y < ref.height - border; ++y)
    for (int x = border; x < ref.width - border; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = (size_t(y) * ref.width + x) * 3 + c;
        const double d = double(a.rgb[i]) - double(ref.rgb[i]);
        sse += d * d;
        n += 1;
      }
  if (sse == 0) return 99.99;
  return 10.0 * std::log10(double(kDeepTop) * kDeepTop * n / sse);
}

// The 12-bit counterpart of Method: run takes a plane, its width and its height, with the kernel,
// code or method already bound.
struct DeepMethod {
  const char* name;
  std::function<Rgb16(const std::vector<uint16_t>&, int, int)> run;
};

// A table row: the printed name and a call taking plane, width and height. std::function lets
// closures of different types, one per library, share one list.
struct Method {
  const char* name;
  std::function<RgbImage(const std::vector<uint8_t>&, int, int)> run;
};

// Strips the directory and the last extension only: "data/coffee.png" gives "coffee" and "a.b.png"
// gives "a.b". A name without a dot is kept whole.
std::string BaseName(const std::string& path) {
  const size_t s = path.find_last_of('/');
  std::string b = s == std::string::npos ? path : path.substr(s + 1);
  const size_t d = b.rfind('.');
  return d == std::string::npos ? b : b.substr(0, d);
}

// What is measured of one method on one image.
enum Measure { kInterior, kEdges, kThin, kBand, kDeltaE, kMeasures };
// Indexed by Measure, so the order must follow the enum. The titles spell out the border widths 8
// and 2, which main sets as border and thin; change them together.
const char* const kMeasureTitles[kMeasures] = {
    "PSNR (dB), all three channels, the 8-pixel border left out",
    "PSNR (dB) at edges: interior pixels whose gradient in the original is in the top 10 %",
    "PSNR (dB) with only a 2-pixel border left out",
    "PSNR (dB) of the border band alone: the outer 8 pixels of every side",
    "Mean colour error delta E*ab (CIE76, sRGB D65; lower is better), interior"};

// Squares of size x size pixels at (x, y) of each image, magnified `zoom` times and set side by
// side with a gap of white.
RgbImage SideBySide(const std::vector<RgbImage>& images, int x, int y, int size, int zoom) {
  // The last square gets no gap after it: five images with size 64 and zoom 4 have cells of 256
  // pixels and give 5 * 260 - 4 = 1296 by 256.
  const int gap = 4, cell = size * zoom;
  RgbImage out;
  out.width = int(images.size()) * (cell + gap) - gap;
  out.height = cell;
  // Filling with 255 first is what makes the gaps white; the loop writes only the cells.
  out.rgb.assign(size_t(out.width) * out.height * 3, 255);
  for (size_t k = 0; k < images.size(); ++k)
    for (int r = 0; r < cell; ++r)
      for (int c = 0; c < cell; ++c) {
        const RgbImage& in = images[k];
        // The integer division repeats source pixels: with zoom 4 the output columns 0 to 3 all
        // read source column x. Nothing is clamped, so the caller must check that the square lies
        // inside every image.
        const uint8_t* p = &in.rgb[(size_t(y + r / zoom) * in.width + x + c / zoom) * 3];
        uint8_t* q = &out.rgb[(size_t(r) * out.width + k * (cell + gap) + c) * 3];
        std::memcpy(q, p, 3);
      }
  return out;
}

}  // namespace

// Scores every image first and prints afterwards, so an unreadable or too small image ends the run
// with 1 before any table appears. The exit code is 2 when the tables are printed but the pattern
// check or the comparison with the scalar kernels fails, and 0 otherwise.
int main(int argc, char** argv) {
  const int border = 8, thin = 2;
  std::vector<std::string> paths;
  std::string cropFile;
  int cropX = 0, cropY = 0, cropSize = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: tarvik_quality [--crop OUT.png X Y SIZE] [image.png ...]\n"
          "  --crop  writes the SIZE x SIZE square at (X, Y) of the first image, 4x: the\n"
          "          original, our 3x3, 5x5 and directional kernels, and libdc1394's AHD\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--crop") == 0 && i + 4 < argc) {
      // The numbers are only parsed here. They are checked once the first image's size is known,
      // and text that is not a number becomes 0, which for SIZE is refused there.
      cropFile = argv[i + 1];
      cropX = std::atoi(argv[i + 2]);
      cropY = std::atoi(argv[i + 3]);
      cropSize = std::atoi(argv[i + 4]);
      i += 4;
      continue;
    }
    paths.push_back(argv[i]);
  }
  if (paths.empty())
    for (const char* f : kDefaultImages) paths.push_back(std::string(kDefaultDir) + "/" + f);
  cv::setNumThreads(1);
  tarvik::SetCpuFeatureMask(tarvik::AllCpuFeatures());

  // Each of these helpers returns a closure that binds one setting and fits Method::run. The
  // setting is captured by value because the helper's parameter is gone by the time the closure
  // runs.
  auto ours = [](int kernel) {
    return [kernel](auto& p, int w, int h) {
      return Ours(kernel, p, w, h, tarvik::AllCpuFeatures(), nullptr);
    };
  };
  auto openCv = [](int code) {
    return [code](auto& p, int w, int h) { return OpenCv(p, w, h, code); };
  };
  auto dc = [](dc1394bayer_method_t m) {
    return [m](auto& p, int w, int h) { return Dc1394(p, w, h, DC1394_COLOR_FILTER_GBRG, m); };
  };
  auto libRaw = [](int q) {
    return [q](auto& p, int w, int h) { return tarvik_bench::LibRawDemosaic(p, w, h, q); };
  };
  // The first three are ours; the best of the others is the peer to beat.
  const std::vector<Method> methods = {
      {"tarvik_3x3", ours(tarvik::kKernel3x3)},
      {"tarvik_5x5", ours(tarvik::kKernel5x5)},
      {"tarvik_directional", ours(tarvik::kKernelDirectional)},
      {"opencv", openCv(cv::COLOR_BayerGR2BGR)},
      {"opencv_ea", openCv(cv::COLOR_BayerGR2BGR_EA)},
      {"opencv_vng", openCv(cv::COLOR_BayerGR2BGR_VNG)},
      {"dc1394_bilin", dc(DC1394_BAYER_METHOD_BILINEAR)},
      {"dc1394_hqlin", dc(DC1394_BAYER_METHOD_HQLINEAR)},
      {"dc1394_vng", dc(DC1394_BAYER_METHOD_VNG)},
      {"dc1394_ahd", dc(DC1394_BAYER_METHOD_AHD)},
      {"libraw_ahd", libRaw(tarvik_bench::kLibRawAhd)},
      {"libraw_aahd", libRaw(tarvik_bench::kLibRawAahd)},
      {"libraw_dht", libRaw(tarvik_bench::kLibRawDht)},
      {"libraw_dcb", libRaw(tarvik_bench::kLibRawDcb)},
  };
  // Positions in methods: kOurs is the index of the first peer and kNew that of
  // tarvik_directional. Adding or moving one of our rows means changing these, or the summary
  // compares the wrong entries.
  const size_t kOurs = 3, kNew = 2;
  auto ours16 = [](int kernel) {
    return [kernel](auto& p, int w, int h) { return Ours16(kernel, p, w, h); };
  };
  auto openCv16 = [](int code) {
    return [code](auto& p, int w, int h) { return OpenCv16(p, w, h, code); };
  };
  auto dc16 = [](dc1394bayer_method_t m) {
    return [m](auto& p, int w, int h) { return Dc1394Bits16(p, w, h, m); };
  };
  // The peers that take 16-bit samples (OpenCV's VNG and LibRaw's open_bayer take 8 bits).
  const std::vector<DeepMethod> deepMethods = {
      {"tarvik_3x3", ours16(tarvik::kKernel3x3)},
      {"tarvik_5x5", ours16(tarvik::kKernel5x5)},
      {"tarvik_directional", ours16(tarvik::kKernelDirectional)},
      {"opencv", openCv16(cv::COLOR_BayerGR2BGR)},
      {"opencv_ea", openCv16(cv::COLOR_BayerGR2BGR_EA)},
      {"dc1394_bilin", dc16(DC1394_BAYER_METHOD_BILINEAR)},
      {"dc1394_hqlin", dc16(DC1394_BAYER_METHOD_HQLINEAR)},
      {"dc1394_vng", dc16(DC1394_BAYER_METHOD_VNG)},
      {"dc1394_ahd", dc16(DC1394_BAYER_METHOD_AHD)},
  };
  // Indexed [method][image], with one value appended per image in the order of images.
  std::vector<std::vector<double>> deepScore(deepMethods.size());

  std::vector<std::string> images;
  // [measure][method][image]
  std::vector<std::vector<std::vector<double>>> score(
      kMeasures, std::vector<std::vector<double>>(methods.size()));
  // Once false it stays false, for all images and kernels.
  bool allSame = true;
  // Pattern check: bilinear PSNR of every pattern code of each library.
  struct Check {
    // The entries of cv and dc follow the order of cvCodes and dcTiles below, and the printed
    // column titles repeat that order.
    std::string name;
    double cv[4], dc[4];
  };
  std::vector<Check> checks;
  // OpenCV names a pattern after the second and third pixels of the second row. Our row 1 is R G R
  // G, so those are G R and the matching code is BayerGR, index 3 here.
  const int cvCodes[4] = {cv::COLOR_BayerBG2BGR, cv::COLOR_BayerGB2BGR, cv::COLOR_BayerRG2BGR,
                          cv::COLOR_BayerGR2BGR};
  // libdc1394 names the tile from its top-left pixel, row by row, so our layout is GBRG, index 1
  // here.
  const dc1394color_filter_t dcTiles[4] = {DC1394_COLOR_FILTER_RGGB, DC1394_COLOR_FILTER_GBRG,
                                           DC1394_COLOR_FILTER_GRBG, DC1394_COLOR_FILTER_BGGR};

  for (const std::string& path : paths) {
    RgbImage full;
    std::string error;
    if (!tarvik_bench::ReadPngRgb(path, full, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    const RgbImage img = CropEven(full);
    const int w = img.width, h = img.height;
    // After CropEven a size above 32 means at least 34, so the 8-pixel border always leaves 18
    // pixels or more each way. EdgeMask and Psnr16 rely on that.
    if (!tarvik::DemosaicSizeOk(w, h) || w <= 4 * border || h <= 4 * border) {
      std::fprintf(stderr, "%s: %dx%d is too small\n", path.c_str(), w, h);
      return 1;
    }
    char label[96];
    // The tables cut this label at its first space to get the column title; the full label, with
    // the size, appears in the list of sizes and in the pattern check.
    std::snprintf(label, sizeof label, "%s %dx%d", BaseName(path).c_str(), w, h);
    images.push_back(label);
    const std::vector<uint8_t> plane = Mosaic(img);
    const std::vector<uint8_t> edges = EdgeMask(img, border);
    // The label has just been added, so a count of 1 means this is the first image; later ones
    // write no crop.
    if (!cropFile.empty() && images.size() == 1) {
      // SideBySide reads without bounds checks, so the square has to be refused here. A square may
      // touch the right or bottom edge: cropX + cropSize equal to w is allowed.
      if (cropSize <= 0 || cropX < 0 || cropY < 0 || cropX + cropSize > w || cropY + cropSize > h) {
        std::fprintf(stderr, "--crop: the square is not inside the %dx%d image\n", w, h);
        return 1;
      }
      const std::vector<RgbImage> shown = {
          img, Ours(tarvik::kKernel3x3, plane, w, h, tarvik::AllCpuFeatures(), nullptr),
          Ours(tarvik::kKernel5x5, plane, w, h, tarvik::AllCpuFeatures(), nullptr),
          Ours(tarvik::kKernelDirectional, plane, w, h, tarvik::AllCpuFeatures(), nullptr),
          Dc1394(plane, w, h, DC1394_COLOR_FILTER_GBRG, DC1394_BAYER_METHOD_AHD)};
      if (!tarvik_bench::WritePngRgb(cropFile, SideBySide(shown, cropX, cropY, cropSize, 4),
                                     error)) {
        std::fprintf(stderr, "%s: %s\n", cropFile.c_str(), error.c_str());
        return 1;
      }
    }
    // Makes a predicate for a border of b pixels. With b = 8 and w = 100 it accepts x from 8 to
    // 91. The inner lambda copies b, which does not outlive the call.
    auto inside = [&](int b) {
      return [=](int x, int y) { return x >= b && y >= b && x < w - b && y < h - b; };
    };
    // The exact complement of the interior, so the two scores together cover every pixel once.
    auto band = [&](int x, int y) { return !inside(border)(x, y); };
    auto edge = [&](int x, int y) { return edges[size_t(y) * w + x] != 0; };
    for (size_t m = 0; m < methods.size(); ++m) {
      // Each method runs once per image and all five measures are taken from that one result.
      // Every push_back adds the entry for the current image, which keeps the third index of score
      // in step with images.
      const RgbImage out = methods[m].run(plane, w, h);
      score[kInterior][m].push_back(PsnrOver(out, img, inside(border)));
      score[kEdges][m].push_back(PsnrOver(out, img, edge));
      score[kThin][m].push_back(PsnrOver(out, img, inside(thin)));
      score[kBand][m].push_back(PsnrOver(out, img, band));
      score[kDeltaE][m].push_back(MeanDeltaE(out, img, inside(border)));
    }
    {
      // The scaled image is both the source of the plane and the reference, so the rounding from 8
      // to 12 bits does not count as a demosaic error.
      const Rgb16 deep = Scaled12(img);
      const std::vector<uint16_t> deepPlane = Mosaic16(deep);
      for (size_t m = 0; m < deepMethods.size(); ++m)
        deepScore[m].push_back(Psnr16(deepMethods[m].run(deepPlane, w, h), deep, border));
    }
    // The dispatched kernels must write what the scalar reference writes.
    for (int kernel : {tarvik::kKernel3x3, tarvik::kKernel5x5, tarvik::kKernelDirectional}) {
      std::vector<uint8_t> simd, scalar;
      // Both calls differ only in the feature mask; the returned RGB images are dropped and the
      // raw frames compared.
      Ours(kernel, plane, w, h, tarvik::AllCpuFeatures(), &simd);
      Ours(kernel, plane, w, h, 0, &scalar);
      // Only the 3 * w pixel bytes of each row are compared. Any bytes between the row's end and
      // the next stride are left out, as they carry no pixels.
      const size_t stride = size_t(tarvik::DestStride(w));
      for (int y = 0; y < h; ++y)
        allSame = allSame && std::memcmp(simd.data() + y * stride, scalar.data() + y * stride,
                                         size_t(3) * w) == 0;
    }
    Check c{label, {}, {}};
    // A wrong code takes samples for the wrong colours, which costs PSNR on coloured images.
    // Bilinear is used for both libraries so that the pattern, not the method, decides the
    // ranking.
    for (int i = 0; i < 4; ++i) {
      c.cv[i] = PsnrOver(OpenCv(plane, w, h, cvCodes[i]), img, inside(border));
      c.dc[i] = PsnrOver(Dc1394(plane, w, h, dcTiles[i], DC1394_BAYER_METHOD_BILINEAR), img,
                         inside(border));
    }
    checks.push_back(c);
  }

  std::printf(
      "Demosaic quality against the original image. Source: the image sampled into a GB/RG "
      "Bayer\nplane (row 0: G B, row 1: R G); ours with gains x1.00, OpenCV COLOR_BayerGR2BGR "
      "(its name\nfor this layout), _EA and _VNG, libdc1394 tile GBRG, LibRaw open_bayer GBRG "
      "with white 255,\nunit multipliers, raw colour, linear gamma (only its demosaic "
      "differs).\n");
  // Averages the dB values themselves, so each image weighs the same whatever its size.
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0.0 : s / double(v.size());
  };
  for (int k = 0; k < kMeasures; ++k) {
    std::printf("\n%s:\n\n%-19s", kMeasureTitles[k], "method");
    // The position of the first space is the length of the name, so a column is as wide as its
    // title but at least 8: "coffee" gets 8 and "motorcycle_left" 15. The value rows compute the
    // same width and must keep doing so to stay aligned.
    for (const std::string& name : images)
      std::printf(" %*s", int(std::max<size_t>(8, name.find(' '))),
                  name.substr(0, name.find(' ')).c_str());
    std::printf(" %8s\n", "mean");
    for (size_t m = 0; m < methods.size(); ++m) {
      std::printf("%-19s", methods[m].name);
      for (size_t i = 0; i < images.size(); ++i)
        std::printf(" %*.2f", int(std::max<size_t>(8, images[i].find(' '))), score[k][m][i]);
      std::printf(" %8.2f\n", mean(score[k][m]));
    }
  }
  std::printf(
      "\nPSNR (dB) at 12 bits: the photos scaled to 0..4095 and sampled the same way, every "
      "method\non the 12-bit plane into 16-bit RGB (peak 4095), the 8-pixel border left "
      "out:\n\n%-19s",
      "method");
  for (const std::string& name : images)
    std::printf(" %*s", int(std::max<size_t>(8, name.find(' '))),
                name.substr(0, name.find(' ')).c_str());
  std::printf(" %8s\n", "mean");
  for (size_t m = 0; m < deepMethods.size(); ++m) {
    std::printf("%-19s", deepMethods[m].name);
    for (size_t i = 0; i < images.size(); ++i)
      std::printf(" %*.2f", int(std::max<size_t>(8, images[i].find(' '))), deepScore[m][i]);
    std::printf(" %8.2f\n", mean(deepScore[m]));
  }
  std::printf("\nImage sizes:");
  for (const std::string& name : images) std::printf("  %s", name.c_str());
  std::printf("\n");

  // The new kernel against the best peer by mean interior PSNR.
  size_t best = kOurs;
  // One peer is chosen by its mean over all images, not the best one for each image. The strict
  // comparison keeps the earlier entry on a tie.
  for (size_t m = kOurs; m < methods.size(); ++m)
    if (mean(score[kInterior][m]) > mean(score[kInterior][best])) best = m;
  // The smallest margin over that one peer: with margins of +0.80 and -0.10 dB it is -0.10, which
  // the mean of +0.35 would hide. The start value is above any real margin, so the first image
  // replaces it.
  double worst = 1e9;
  for (size_t i = 0; i < images.size(); ++i)
    worst = std::min(worst, score[kInterior][kNew][i] - score[kInterior][best][i]);
  std::printf(
      "\n%s against the best peer, %s: mean %+.2f dB, the least image %+.2f dB; its border band "
      "%+.2f dB from its interior\n",
      methods[kNew].name, methods[best].name,
      mean(score[kInterior][kNew]) - mean(score[kInterior][best]), worst,
      mean(score[kBand][kNew]) - mean(score[kInterior][kNew]));

  std::printf(
      "\nPattern check (bilinear PSNR of each pattern code; the code we use must stand out):\n\n");
  std::printf("%-24s %7s %7s %7s %7s  | %8s %8s %8s %8s\n", "image", "cv:BG", "cv:GB", "cv:RG",
              "cv:GR*", "dc:RGGB", "dc:GBRG*", "dc:GRBG", "dc:BGGR");
  bool mappingOk = true;
  for (const Check& c : checks) {
    std::printf("%-24s %7.2f %7.2f %7.2f %7.2f  | %8.2f %8.2f %8.2f %8.2f\n", c.name.c_str(),
                c.cv[0], c.cv[1], c.cv[2], c.cv[3], c.dc[0], c.dc[1], c.dc[2], c.dc[3]);
    for (int i = 0; i < 4; ++i) {
      // Index 3 is BayerGR and, on the next line, index 1 is GBRG, the codes used for the scores.
      // A tie also counts as not confirmed, since the code in use has to be strictly better on
      // every image.
      if (i != 3 && c.cv[i] >= c.cv[3]) mappingOk = false;
      if (i != 1 && c.dc[i] >= c.dc[1]) mappingOk = false;
    }
  }
  std::printf("(* = the code used above) mapping %s\n",
              mappingOk ? "confirmed: the used codes give the best PSNR on every image"
                        : "NOT confirmed: another code scored higher");
  std::printf("\nDispatched kernels (%s) equal the scalar reference on every image: %s\n",
              tarvik::CpuFeatures() ? "SIMD" : "no SIMD on this processor", allSame ? "yes" : "NO");
  return mappingOk && allSame ? 0 : 2;
}
