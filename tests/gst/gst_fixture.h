// What the plugin's tests share: GStreamer with the plugin registered in-process, frames in
// GStreamer's layouts, the core's own conversion of a frame as the expected output, and a
// harness around one element.
#pragma once

#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "converter.h"

namespace tarvik_gst_test {

// GStreamer's names of the Bayer orders and the core's pattern of each (rows blue-green,
// green-red are BG/GR ...), written out here so that the plugin's own mapping is checked.
struct BayerPatternName {
  const char* name;
  int32_t pattern;
};
constexpr BayerPatternName kBayerPatterns[] = {{"bggr", tarvik::kBG_GR},
                                               {"gbrg", tarvik::kGB_RG},
                                               {"grbg", tarvik::kGR_BG},
                                               {"rggb", tarvik::kRG_GB}};

// gst_init and the static plugin "tarvik"; call at the start of every test program's main.
void InitGstreamer(int* argc, char*** argv);

// A frame as a GStreamer element sends it: `stride` bytes between rows (the padding random too).
struct GstFrame {
  std::string caps;  // fixed caps
  tarvik::InputKind kind;
  int32_t width, height;
  int64_t stride;
  bool meta;  // carries a GstVideoMeta with the stride (else the stride is GStreamer's own)
  std::vector<uint8_t> bytes;
};

// Caps for a video/x-raw format or a video/x-bayer pattern ("bggr", ...).
std::string RawCaps(const char* format, int32_t w, int32_t h);
std::string BayerCaps(const char* pattern, int32_t w, int32_t h);

// A frame of random bytes. extraStride > 0 pads every row by that many more bytes than
// GStreamer's default and attaches a GstVideoMeta saying so.
GstFrame RandomFrame(const std::string& caps, uint32_t seed, int extraStride = 0);
// The same frame with its 16-bit samples byte-swapped (GRAY16_LE <-> GRAY16_BE).
GstFrame SwappedSamples(const GstFrame& frame, const std::string& caps);

GstBuffer* BufferOf(const GstFrame& frame);
// The frame's rows, each 3*width bytes, top-down, from an output buffer with these caps.
std::vector<uint8_t> OutputRows(GstBuffer* buffer, GstCaps* caps);
// The bytes of one frame that arrived as a sample (caps and buffer), and the frame itself.
GstFrame FrameOfSample(GstSample* sample);

// The core's own conversion of a frame, top-down, rows 3*width bytes: the frame's rows packed
// as the core reads them, converted, the bottom-up output turned over (RGB24 passes as it is).
std::vector<uint8_t> CoreTopDown(tarvik::ConverterState& core, const GstFrame& frame,
                                 bool swapSamples = false);

// Settings as tarvikconvert's properties map them.
struct Expected {
  int32_t pattern = -1;  // -1: no Bayer pass
  int32_t kernel = tarvik::kKernel3x3;
  int32_t red = 100, green = 100, blue = 100;
  int32_t dataBits = 10;
};
tarvik::Settings CoreSettings(const Expected& e);

// A GstHarness around one element made from a launch line, freed with the object.
class Harness {
 public:
  explicit Harness(const char* launchLine);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  GstHarness* Get() const { return m_harness; }
  GstElement* Element() const { return m_harness->element; }
  GstBus* Bus() const { return m_bus; }
  void SetCaps(const std::string& caps) { gst_harness_set_src_caps_str(m_harness, caps.c_str()); }
  GstFlowReturn Push(const GstFrame& frame) { return gst_harness_push(m_harness, BufferOf(frame)); }
  // The converted rows of the frame pushed (empty when no buffer came out).
  std::vector<uint8_t> Convert(const GstFrame& frame);
  GstCaps* OutputCaps() const;  // owned by the caller
  // The text of the first message of this type on the bus, "" when none.
  std::string MessageText(GstMessageType type);

 private:
  GstHarness* m_harness;
  GstBus* m_bus;
};

// Runs a pipeline to its end (EOS or error) and keeps what each appsink received.
class PipelineRun {
 public:
  // Every appsink in the description must have a name and sync=false.
  explicit PipelineRun(const std::string& description, int timeoutSeconds = 20);
  ~PipelineRun();
  PipelineRun(const PipelineRun&) = delete;
  PipelineRun& operator=(const PipelineRun&) = delete;

  // The first error ("element: message (debug)"), "" when it reached EOS.
  std::string Error() const { return m_errors.empty() ? "" : m_errors.front(); }
  // Every error posted until the streaming threads stopped.
  const std::vector<std::string>& Errors() const { return m_errors; }
  const std::vector<std::string>& Warnings() const { return m_warnings; }
  const std::vector<GstSample*>& Samples(const std::string& appsink) { return m_samples[appsink]; }

 private:
  std::vector<std::string> m_errors, m_warnings;
  std::map<std::string, std::vector<GstSample*>> m_samples;
};

}  // namespace tarvik_gst_test
