// LibRaw as a demosaic peer.
#include "libraw_peer.h"

#include <cstdio>
#include <memory>

#include <libraw/libraw.h>

namespace tarvik_bench {

// LibRaw's demosaic alone: the plane as 16-bit samples with white at 255, no black, unit
// multipliers, raw colour, linear gamma, no highlight or median step; 16-bit output /257.
RgbImage LibRawDemosaic(const std::vector<uint8_t>& plane, int w, int h, int quality) {
  RgbImage out;
  out.width = w;
  out.height = h;
  out.rgb.assign(size_t(w) * h * 3, 0);
  // Widens each sample without scaling, so values stay within 0 to 255; open_bayer gets the length
  // in bytes, two per sample.
  std::vector<uint16_t> words(plane.begin(), plane.end());
  auto raw = std::make_unique<LibRaw>();
  libraw_output_params_t& p = raw->imgdata.params;
  if (raw->open_bayer(reinterpret_cast<unsigned char*>(words.data()), unsigned(words.size() * 2),
                      ushort(w), ushort(h), 0, 0, 0, 0, 0, LIBRAW_OPENBAYER_GBRG, 0, 0,
                      0) != LIBRAW_SUCCESS) {
    std::fprintf(stderr, "LibRaw open_bayer failed\n");
    return out;
  }
  p.user_qual = quality;
  // Automatic brightening would scale the result by the image's own histogram, and output levels
  // would no longer follow from the input levels alone.
  p.no_auto_bright = 1;
  p.use_camera_wb = 0;
  p.use_auto_wb = 0;
  for (float& m : p.user_mul) m = 1.0f;
  p.output_color = 0;
  p.gamm[0] = 1.0;
  p.gamm[1] = 1.0;
  p.output_bps = 16;
  p.user_black = 0;
  p.user_sat = 255;
  p.highlight = 0;
  p.med_passes = 0;
  int error = 0;
  libraw_processed_image_t* image = nullptr;
  if (raw->unpack() == LIBRAW_SUCCESS && raw->dcraw_process() == LIBRAW_SUCCESS)
    image = raw->dcraw_make_mem_image(&error);
  // A failed step above leaves image null. The size, colour and depth checks guarantee the w * h *
  // 3 16-bit samples that the loop below reads.
  if (!image || image->width != w || image->height != h || image->colors != 3 ||
      image->bits != 16) {
    std::fprintf(stderr, "LibRaw processing failed\n");
  } else {
    const uint16_t* v = reinterpret_cast<const uint16_t*>(image->data);
    // Rounds to the nearest 8-bit level, as 65535 = 255 * 257: 128 gives 256 / 257 = 0, 129 gives
    // 257 / 257 = 1, and 65535 gives 65663 / 257 = 255.
    for (size_t i = 0; i < out.rgb.size(); ++i) out.rgb[i] = uint8_t((v[i] + 128) / 257);
  }
  if (image) LibRaw::dcraw_clear_mem(image);
  return out;
}

}  // namespace tarvik_bench
