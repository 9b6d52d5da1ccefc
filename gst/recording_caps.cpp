/*
 * Turns negotiated caps into a recording's format, builds caps from such a format, and moves
 * frames between the two row layouts. The format has to be settled first, because both copy
 * functions take the height, the row width and the recording's stride from it. The caller supplies
 * the stream's stride and buffers that hold all the rows.
 */
#include "recording_caps.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstring>

#include "pixel_kinds.h"
#include "red_blue.h"

namespace tarvik_gst {

bool RecordingFormatOf(GstCaps* caps, int32_t cameraMosaic, recording::Format* format,
                       InputFormat* in, std::string* why) {
  if (!ReadInputCaps(caps, in, why)) return false;
  recording::Format f;
  f.kind = in->kind;
  f.width = in->width;
  f.height = in->height;
  f.rowStride = tarvik::SourceRowStride(in->kind, in->width);
  f.frameBytes = tarvik::FrameBufferBytes(in->kind, in->width, in->height);
  f.dataBits = in->kind == tarvik::kY160 ? (in->littleEndian ? 16 : 10) : 8;
  // A pattern named in the caps wins; the one the camera told is used only when capsPattern is
  // negative.
  const int32_t mosaic = in->capsPattern >= 0 ? in->capsPattern : cameraMosaic;
  if (mosaic >= 0 && tarvik::IsMosaic(in->kind)) {
    recording::Bayer bayer;
    bayer.pattern = mosaic;
    f.bayer = bayer;
  }
  int num = 0, den = 1;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  // A missing, zero or negative rate leaves frameRate as the struct initialises it and is not
  // refused at this step.
  if (gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0 && den > 0)
    gst_util_fraction_to_double(num, den, &f.frameRate);
  // The check runs on the local f, so *format is written only on success, whereas *in may already
  // be filled when this returns false.
  const std::string problem = recording::FormatProblem(f);
  if (!problem.empty()) {
    *why = problem;
    return false;
  }
  *format = f;
  return true;
}

GstCaps* CapsOfRecording(const recording::Format& format) {
  // A pattern on any other kind is dropped from the caps and has to reach the receiver another
  // way.
  const bool bayer = format.kind == tarvik::kY800 && format.bayer;
  const tarvik::PixelKind* kind = tarvik::FindPixelKind(format.kind);
  GstStructure* s = gst_structure_new(
      bayer ? "video/x-bayer" : "video/x-raw", "format", G_TYPE_STRING,
      bayer  ? PatternName(format.bayer->pattern)
      : kind ? kind->gstFormat
             : "",
      "width", G_TYPE_INT, format.width, "height", G_TYPE_INT, format.height, nullptr);
  int num = 0, den = 1;
  if (format.frameRate > 0) gst_util_double_to_fraction(format.frameRate, &num, &den);
  // An unknown rate goes out as 0/1, which GStreamer reads as a variable frame rate.
  gst_structure_set(s, "framerate", GST_TYPE_FRACTION, num, den, nullptr);
  return gst_caps_new_full(s, nullptr);
}

void RecordingToStream(const recording::Format& format, const uint8_t* frame, uint8_t* dst,
                       int64_t dstStride) {
  const size_t rowBytes = size_t(tarvik::SourceRowBytes(format.kind, format.width));
  for (int32_t y = 0; y < format.height; ++y) {
    uint8_t* to = dst + y * dstStride;
    if (format.kind == tarvik::kRGB24) {
      // With height 480, stream row 0 comes from recording row 479.
      const uint8_t* from = frame + (format.height - 1 - y) * format.rowStride;
      CopyExchangingRedAndBlue(from, to, format.width);
    } else {
      std::memcpy(to, frame + y * format.rowStride, rowBytes);
    }
  }
}

void StreamToRecording(const recording::Format& format, const InputFormat& in, const uint8_t* src,
                       int64_t srcStride, uint8_t* frame) {
  std::memset(frame, 0, size_t(format.frameBytes));  // the filler between rows
  const size_t rowBytes = size_t(tarvik::SourceRowBytes(format.kind, format.width));
  for (int32_t y = 0; y < format.height; ++y) {
    const uint8_t* from = src + y * srcStride;
    if (format.kind == tarvik::kRGB24) {
      CopyExchangingRedAndBlue(from, frame + (format.height - 1 - y) * format.rowStride,
                               format.width);
      continue;
    }
    uint8_t* to = frame + y * format.rowStride;
    std::memcpy(to, from, rowBytes);
    // Swapped in place after the copy, so src stays untouched: bytes 34 12 become 12 34.
    if (in.littleEndian) {
      for (size_t i = 0; i + 1 < rowBytes; i += 2) std::swap(to[i], to[i + 1]);
    }
  }
}

}  // namespace tarvik_gst
