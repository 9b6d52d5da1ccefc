// The caps tarvikconvert takes and gives, and what a fixed input caps means to the core.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <string>

#include "converter.h"

namespace tarvik_gst {

// What one input stream is to the core.
struct InputFormat {
  tarvik::InputKind kind = tarvik::kInputNone;
  int32_t capsPattern = -1;   // video/x-bayer: the mosaic its caps name (tarvik::BayerPattern)
  bool littleEndian = false;  // GRAY16_LE: samples are swapped to the core's order first
  int32_t width = 0, height = 0;
  GstVideoInfo info{};  // video/x-raw only: GStreamer's layout of the frame
};

// Asks upstream for the camera's mosaic (a camera that tells it answers, e.g. simcamsrc):
// GStreamer's GRAY8 and GRAY16 caps cannot say it.
GstQuery* NewCameraMosaicQuery();
// The pattern in an answered query; -1 when none.
int32_t CameraMosaicOf(GstQuery* query);
// Asks through a sink pad; -1 when nothing upstream tells.
int32_t AskCameraMosaic(GstPad* sinkPad);
// True when the query is one; answers it with the pattern.
bool AnswerCameraMosaic(GstQuery* query, int32_t pattern);

// The Bayer orders by their GStreamer names ("bggr", ...); -1 for another text.
int32_t PatternFromName(const char* name);
const char* PatternName(int32_t pattern);

// The 16-bit-per-channel output of GRAY16 mosaics, offered after BGR: red, green, blue, alpha
// little-endian words.
constexpr const char* kDeepFormat = "RGBA64_LE";

// Pad templates: every kind the core reads, and BGR (or RGB for RGB input) out, or
// kDeepFormat for GRAY16 input.
GstCaps* SinkTemplateCaps();
GstCaps* SourceTemplateCaps();

// The caps on the other side of the element for caps on this side (sizes and rates kept), in
// filter's order (filter may be null). Towards upstream, with demosaicSizes, video/x-bayer
// sizes are those the demosaic takes.
GstCaps* TransformCaps(GstPadDirection direction, GstCaps* caps, GstCaps* filter,
                       bool demosaicSizes = true);

// An always-present pad of these caps on the element class; takes caps.
void AddPadTemplate(GstElementClass* klass, const char* name, GstPadDirection direction,
                    GstCaps* caps);

// caps narrowed to what filter (may be null) admits, in filter's order; takes caps.
GstCaps* Filtered(GstCaps* caps, GstCaps* filter);

// Reads fixed sink caps. False with *why set when they are not ours or their size is not one
// the core converts.
bool ReadInputCaps(GstCaps* caps, InputFormat* input, std::string* why);

// Bytes between rows of a video/x-bayer frame without a GstVideoMeta (bayer2rgb's rule).
inline int64_t BayerRowStride(int32_t width) { return (int64_t(width) + 3) & ~int64_t(3); }

}  // namespace tarvik_gst
