// tarvik_quality: demosaic quality on natural colour images. Each image is sampled into a
// GB/RG Bayer plane (row 0: G B, row 1: R G), demosaiced by our kernels and by the peers,
// and compared with the original (PSNR in dB, a border excluded for all methods alike).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dc1394/conversions.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "converter.h"
#include "cpu.h"
#include "demosaic.h"
#include "png_read.h"
#include "white_balance.h"

namespace {

using tarvik_bench::RgbImage;

const char* const kDefaultDir = "/usr/lib/python3/dist-packages/skimage/data";
const char* const kDefaultImages[] = {"astronaut.png", "chelsea.png", "coffee.png",
                                      "motorcycle_left.png", "ihc.png"};

// Our layout: even rows G B G B ..., odd rows R G R G ...
std::vector<uint8_t> Mosaic(const RgbImage& img) {
  const int w = img.width, h = img.height;
  std::vector<uint8_t> plane(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The index into an R, G, B triple that this site of the mosaic keeps. Pixel (0,0) gives 1
      // (G), (1,0) gives 2 (B), (0,1) gives 0 (R) and (1,1) gives 1 (G).
      const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 1 : 2) : (x % 2 == 0 ? 0 : 1);
      plane[size_t(y) * w + x] = img.rgb[(size_t(y) * w + x) * 3 + channel];
    }
  return plane;
}

// Drops an odd last column or row so that the mosaic consists of whole 2x2 tiles: 451x300 becomes
// 450x300. Rows are copied one at a time because the two images then differ in row length. The
// cropped image is also the reference for the PSNR, so both sides have the same size.
RgbImage CropEven(const RgbImage& in) {
  RgbImage out;
  out.width = in.width & ~1;
  out.height = in.height & ~1;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y)
    std::memcpy(&out.rgb[size_t(y) * out.width * 3], &in.rgb[size_t(y) * in.width * 3],
                size_t(out.width) * 3);
  return out;
}

// Our kernel for pattern 0, gains x1.00; the result turned into a top-down RGB image. raw
// receives the bottom-up BGR frame as written.
RgbImage Ours(int kernel, const std::vector<uint8_t>& plane, int w, int h, int mask,
              std::vector<uint8_t>* raw) {
  // The mask outlives this call, so it is put back to all features once the frame is written;
  // otherwise a scalar run would slow or change the runs after it.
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
    // The frame is bottom-up, so image row y is stored as row h - 1 - y: with 512 rows, the top
    // row is read from stored row 511. The stride comes from DestStride because stored rows may be
    // longer than 3 * w bytes.
    const uint8_t* row = dst.data() + size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      out.rgb[(size_t(y) * w + x) * 3 + 0] = row[3 * x + 2];
      out.rgb[(size_t(y) * w + x) * 3 + 1] = row[3 * x + 1];
      out.rgb[(size_t(y) * w + x) * 3 + 2] = row[3 * x + 0];
    }
  }
  // Must come after the loop, which still reads dst; the move leaves it without its pixels.
  if (raw) *raw = std::move(dst);
  return out;
}

RgbImage OpenCv(const std::vector<uint8_t>& plane, int w, int h, int code) {
  // cv::Mat has no constructor for const data; the plane is only read as the source of cvtColor.
  cv::Mat in(h, w, CV_8UC1, const_cast<uint8_t*>(plane.data()));
  RgbImage out;
  out.width = w;
  out.height = h;
  out.rgb.resize(size_t(w) * h * 3);
  // Wraps out.rgb with the size and type cvtColor will produce, so the second conversion writes
  // straight into the returned image instead of allocating a new one.
  cv::Mat rgb(h, w, CV_8UC3, out.rgb.data());
  cv::Mat bgr;
  cv::cvtColor(in, bgr, code);
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return out;
}

// The output is already top-down RGB, so unlike the frame in Ours it needs no reordering before
// Compare.
RgbImage Dc1394(const std::vector<uint8_t>& plane, int w, int h, dc1394color_filter_t tile,
                dc1394bayer_method_t method) {
  RgbImage out;
  out.width = w;
  out.height = h;
  out.rgb.resize(size_t(w) * h * 3);
  if (dc1394_bayer_decoding_8bit(plane.data(), out.rgb.data(), uint32_t(w), uint32_t(h), tile,
                                 method) != DC1394_SUCCESS)
    std::fprintf(stderr, "dc1394_bayer_decoding_8bit failed\n");
  return out;
}

// n is the number of squared differences summed in sse. A mean squared error of 1 gives 48.13 dB.
// Identical images would give infinity, so 99.99 takes its place and keeps the table and its means
// finite.
double PsnrFromSse(double sse, double n) {
  if (n <= 0) return 0;
  if (sse == 0) return 99.99;
  return 10.0 * std::log10(255.0 * 255.0 * n / sse);
}

struct Psnr {
  double all, channel[3];  // channel: R, G, B
};

// Both images must have the same size, since ref's width and height index a as well. Pixels closer
// than border to any side are left out.
Psnr Compare(const RgbImage& a, const RgbImage& ref, int border) {
  double sse[3] = {0, 0, 0};
  double n = 0;
  for (int y = border; y < ref.height - border; ++y)
    for (int x = border; x < ref.width - border; ++x) {
      const size_t i = (size_t(y) * ref.width + x) * 3;
      for (int c = 0; c < 3; ++c) {
        const double d = double(a.rgb[i + c]) - double(ref.rgb[i + c]);
        sse[c] += d * d;
      }
      n += 1;
    }
  Psnr p;
  // Pools the errors of the three channels before taking the logarithm, which is not the mean of
  // the three channel values. Mean squared errors of 1, 1 and 4 average to 2 and give 45.12 dB.
  p.all = PsnrFromSse(sse[0] + sse[1] + sse[2], 3 * n);
  for (int c = 0; c < 3; ++c) p.channel[c] = PsnrFromSse(sse[c], n);
  return p;
}

struct Method {
  const char* name;
  std::function<RgbImage(const std::vector<uint8_t>&, int, int)> run;
};

// Strips the directory and the last extension, so "data/coffee.png" becomes "coffee".
std::string BaseName(const std::string& path) {
  const size_t s = path.find_last_of('/');
  std::string b = s == std::string::npos ? path : path.substr(s + 1);
  const size_t d = b.rfind('.');
  return d == std::string::npos ? b : b.substr(0, d);
}

}  // namespace

int main(int argc, char** argv) {
  int border = 8;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--border") == 0 && i + 1 < argc)
      border = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: tarvik_quality [--border N] [image.png ...]\n");
      return 0;
    } else
      paths.push_back(argv[i]);
  }
  if (paths.empty())
    for (const char* f : kDefaultImages) paths.push_back(std::string(kDefaultDir) + "/" + f);
  cv::setNumThreads(1);
  tarvik::SetCpuFeatureMask(tarvik::AllCpuFeatures());

  // The order here is the column order: each Row's scores are pushed in this order and the
  // headings are printed from this list, so a method added here appears in the PSNR tables without
  // further changes.
  const std::vector<Method> methods = {
      {"tarvik_3x3",
       [](auto& p, int w, int h) {
         return Ours(tarvik::kKernel3x3, p, w, h, tarvik::AllCpuFeatures(), nullptr);
       }},
      {"tarvik_5x5",
       [](auto& p, int w, int h) {
         return Ours(tarvik::kKernel5x5, p, w, h, tarvik::AllCpuFeatures(), nullptr);
       }},
      {"opencv", [](auto& p, int w, int h) { return OpenCv(p, w, h, cv::COLOR_BayerGR2BGR); }},
      {"opencv_ea",
       [](auto& p, int w, int h) { return OpenCv(p, w, h, cv::COLOR_BayerGR2BGR_EA); }},
      {"dc1394_bilin",
       [](auto& p, int w, int h) {
         return Dc1394(p, w, h, DC1394_COLOR_FILTER_GBRG, DC1394_BAYER_METHOD_BILINEAR);
       }},
      {"dc1394_hqlin",
       [](auto& p, int w, int h) {
         return Dc1394(p, w, h, DC1394_COLOR_FILTER_GBRG, DC1394_BAYER_METHOD_HQLINEAR);
       }},
  };

  struct Row {
    std::string name;
    int w, h;
    std::vector<Psnr> psnr, psnrThin;
    bool same3, same5;
  };
  std::vector<Row> rows;
  // Pattern check: bilinear PSNR of every pattern code of each library.
  struct Check {
    std::string name;
    double cv[4], dc[4];
  };
  std::vector<Check> checks;
  // The pattern check takes index 3 as the code in use, and the table headings follow this order,
  // so all three must change together.
  const int cvCodes[4] = {cv::COLOR_BayerBG2BGR, cv::COLOR_BayerGB2BGR, cv::COLOR_BayerRG2BGR,
                          cv::COLOR_BayerGR2BGR};
  // Here the tile in use is at index 1, which the pattern check and the headings also rely on.
  const dc1394color_filter_t dcTiles[4] = {DC1394_COLOR_FILTER_RGGB, DC1394_COLOR_FILTER_GBRG,
                                           DC1394_COLOR_FILTER_GRBG, DC1394_COLOR_FILTER_BGGR};
  const int thin = 2;

  for (const std::string& path : paths) {
    RgbImage full;
    std::string error;
    // One unreadable image ends the whole run with status 1 before any table is printed, since
    // printing starts after the last image.
    if (!tarvik_bench::ReadPngRgb(path, full, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    const RgbImage img = CropEven(full);
    const int w = img.width, h = img.height;
    // Guarantees that Compare has pixels left inside the border. With a border of 8, a side of 16
    // is refused and 18 is the smallest even side that passes this part of the test.
    if (!tarvik::DemosaicSizeOk(w, h) || w <= 2 * border || h <= 2 * border) {
      std::fprintf(stderr, "%s: %dx%d is too small\n", path.c_str(), w, h);
      return 1;
    }
    const std::vector<uint8_t> plane = Mosaic(img);
    Row row{BaseName(path), w, h, {}, {}, false, false};
    for (const Method& m : methods) {
      const RgbImage out = m.run(plane, w, h);
      // One demosaiced image is scored with both borders, so the two tables differ only in the
      // edge pixels counted.
      row.psnr.push_back(Compare(out, img, border));
      row.psnrThin.push_back(Compare(out, img, thin));
    }
    // The dispatched kernels must write what the scalar reference writes.
    for (int k = 0; k < 2; ++k) {
      const int kernel = k == 0 ? tarvik::kKernel3x3 : tarvik::kKernel5x5;
      std::vector<uint8_t> simd, scalar;
      // Only the raw frame matters here; the returned RGB image is dropped. Mask 0 in the next
      // call selects the scalar reference.
      Ours(kernel, plane, w, h, tarvik::AllCpuFeatures(), &simd);
      Ours(kernel, plane, w, h, 0, &scalar);
      bool same = true;
      const size_t stride = size_t(tarvik::DestStride(w));
      for (int y = 0; y < h && same; ++y)
        same =
            std::memcmp(simd.data() + y * stride, scalar.data() + y * stride, size_t(3) * w) == 0;
      (k == 0 ? row.same3 : row.same5) = same;
    }
    rows.push_back(row);

    Check c{row.name, {}, {}};
    for (int i = 0; i < 4; ++i) {
      // A wrong pattern code puts samples into the wrong colour channels, which costs PSNR against
      // the original. Both libraries run their bilinear method here, so the codes compete on equal
      // terms.
      c.cv[i] = Compare(OpenCv(plane, w, h, cvCodes[i]), img, border).all;
      c.dc[i] =
          Compare(Dc1394(plane, w, h, dcTiles[i], DC1394_BAYER_METHOD_BILINEAR), img, border).all;
    }
    checks.push_back(c);
  }

  std::printf(
      "Demosaic PSNR (dB) against the original image, all three channels, a border of %d "
      "pixels\nexcluded on every side for every method. Source: the image sampled into a "
      "GB/RG Bayer plane\n(row 0: G B, row 1: R G); ours with gains x1.00, OpenCV "
      "COLOR_BayerGR2BGR (its name for\nthis layout) and _EA, libdc1394 tile GBRG.\n\n",
      border);
  std::printf("%-16s %-9s", "image", "size");
  for (const Method& m : methods) std::printf(" %12s", m.name);
  std::printf("\n");
  std::vector<double> mean(methods.size(), 0.0), meanThin(methods.size(), 0.0);
  for (const Row& r : rows) {
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", r.w, r.h);
    std::printf("%-16s %-9s", r.name.c_str(), size);
    for (size_t i = 0; i < methods.size(); ++i) {
      std::printf(" %12.2f", r.psnr[i].all);
      // The mean is taken over the dB values, so each image weighs the same whatever its size.
      // rows is not empty here: paths has at least one entry, and each one either adds a row or
      // ends the program.
      mean[i] += r.psnr[i].all / rows.size();
      meanThin[i] += r.psnrThin[i].all / rows.size();
    }
    std::printf("\n");
  }
  std::printf("%-16s %-9s", "mean", "");
  for (double m : mean) std::printf(" %12.2f", m);
  std::printf("\n\nPer channel, R / G / B (dB), same border:\n\n");
  std::printf("%-16s", "image");
  for (const Method& m : methods) std::printf(" %17s", m.name);
  std::printf("\n");
  for (const Row& r : rows) {
    std::printf("%-16s", r.name.c_str());
    for (const Psnr& p : r.psnr) {
      char cell[32];
      // Formatting the three values into one cell first lets the column be padded as a whole, in
      // line with its heading.
      std::snprintf(cell, sizeof cell, "%.1f/%.1f/%.1f", p.channel[0], p.channel[1], p.channel[2]);
      std::printf(" %17s", cell);
    }
    std::printf("\n");
  }

  std::printf(
      "\nSame, all channels, with only a %d-pixel border excluded (edge handling counts):\n\n",
      thin);
  std::printf("%-16s", "image");
  for (const Method& m : methods) std::printf(" %12s", m.name);
  std::printf("\n");
  for (const Row& r : rows) {
    std::printf("%-16s", r.name.c_str());
    for (const Psnr& p : r.psnrThin) std::printf(" %12.2f", p.all);
    std::printf("\n");
  }
  std::printf("%-16s", "mean");
  for (double m : meanThin) std::printf(" %12.2f", m);
  std::printf("\n");

  std::printf(
      "\nPattern check (bilinear PSNR of each pattern code; the code we use must stand out):\n\n");
  std::printf("%-16s %9s %9s %9s %9s  | %9s %9s %9s %9s\n", "image", "cv:BG", "cv:GB", "cv:RG",
              "cv:GR*", "dc:RGGB", "dc:GBRG*", "dc:GRBG", "dc:BGGR");
  bool mappingOk = true;
  for (const Check& c : checks) {
    std::printf("%-16s %9.2f %9.2f %9.2f %9.2f  | %9.2f %9.2f %9.2f %9.2f\n", c.name.c_str(),
                c.cv[0], c.cv[1], c.cv[2], c.cv[3], c.dc[0], c.dc[1], c.dc[2], c.dc[3]);
    for (int i = 0; i < 4; ++i) {
      // A tie counts as a failure too: if another code also reaches 30.00 dB, the check cannot
      // tell the two layouts apart. One such image is enough to reject the mapping.
      if (i != 3 && c.cv[i] >= c.cv[3]) mappingOk = false;
      if (i != 1 && c.dc[i] >= c.dc[1]) mappingOk = false;
    }
  }
  std::printf("(* = the code used above) mapping %s\n",
              mappingOk ? "confirmed: the used codes give the best PSNR on every image"
                        : "NOT confirmed: another code scored higher");

  bool allSame = true;
  for (const Row& r : rows) allSame = allSame && r.same3 && r.same5;
  std::printf("\nDispatched kernels (%s) equal the scalar reference on every image: %s\n",
              tarvik::CpuFeatures() ? "SIMD" : "no SIMD on this processor", allSame ? "yes" : "NO");
  // Status 2 means a check failed although all the tables were printed, which a script can tell
  // from the 1 returned for an image that is unreadable or too small.
  return mappingOk && allSame ? 0 : 2;
}
