// Recordings (NAME.json + NAME.raw) as GStreamer streams: what a stream's caps are as a
// recording's format and back, and a frame's rows between the two layouts.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>

#include "input_caps.h"
#include "recording.h"

namespace tarvik_gst {

// The format fixed caps are recorded with: rows padded as the core reads them, GRAY16 as the
// core's big-endian Y160 (10 significant bits for GRAY16_BE as IIDC cameras send, 16 for
// GenICam's GRAY16_LE), the mosaic of video/x-bayer caps or the one the camera told
// (cameraMosaic, -1: none). False with *why set for caps that are none of ours.
bool RecordingFormatOf(GstCaps* caps, int32_t cameraMosaic, recording::Format* format,
                       InputFormat* in, std::string* why);

// The fixed caps a recording's frames are sent with: a mosaic of 8-bit samples as
// video/x-bayer, every other kind as video/x-raw (Y160 as GRAY16_BE, RGB24 as RGB).
GstCaps* CapsOfRecording(const recording::Format& format);

// A recording's frame into a GStreamer frame of `in` (rows dstStride apart) and back. The
// recording holds RGB24 as the core reads it, a bottom-up BGR frame; GStreamer's RGB is top-down
// red, green, blue. GRAY16_LE samples are swapped to the recording's big-endian order.
void RecordingToStream(const recording::Format& format, const uint8_t* frame, uint8_t* dst,
                       int64_t dstStride);
void StreamToRecording(const recording::Format& format, const InputFormat& in, const uint8_t* src,
                       int64_t srcStride, uint8_t* frame);

}  // namespace tarvik_gst
