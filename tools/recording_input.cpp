/*
 * Opens a recording as a source of frames and completes the Options from its format. OpenRecording
 * merges in two ways: layout on the command line must agree with the recording, while conversion
 * settings on the command line win over the recorded ones. The reader then passes to a
 * RecordingSource, which hands out the frames by index from 0 to the end.
 */
#include "recording_input.h"

#include <algorithm>
#include <cmath>

#include "converter.h"
#include "input.h"
#include "recording.h"
#include "tool_error.h"

namespace tarvik {
namespace {

class RecordingSource : public FrameSource {
 public:
  explicit RecordingSource(std::unique_ptr<recording::Reader> source)
      : m_reader(std::move(source)) {}

  bool Next(uint8_t* frame) override {
    if (m_nNext == m_reader->Frames()) return false;
    std::string error;
    if (!m_reader->ReadFrame(m_nNext, frame, &error)) throw ToolError(error);
    // Advances only after a successful read; a failed one throws and leaves the position where it
    // was.
    ++m_nNext;
    return true;
  }
  bool HasMore() override { return m_nNext < m_reader->Frames(); }
  // The total, not what is left: it does not fall as frames are read.
  int64_t KnownFrames() const override { return m_reader->Frames(); }
  size_t FrameBytes() const override { return size_t(m_reader->GetFormat().frameBytes); }

 private:
  std::unique_ptr<recording::Reader> m_reader;
  int64_t m_nNext = 0;
};

std::string SizeText(int32_t w, int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// The frames' own description: what the command line says must be the same.
void AdoptLayout(const std::string& path, const recording::Format& f, Options* o) {
  if (o->bHaveKind && o->nKind != f.kind) {
    throw ToolError(path + " records " + KindName(f.kind) + " frames, but --kind says " +
                    KindName(o->nKind));
  }
  if (o->bHaveSize && (o->nWidth != f.width || o->nHeight != f.height)) {
    throw ToolError(path + " records frames of " + SizeText(f.width, f.height) +
                    ", but --size says " + SizeText(o->nWidth, o->nHeight));
  }
  // An nStride of 0 means none was given, so there is nothing to compare.
  if (o->nStride && o->nStride != f.rowStride) {
    throw ToolError(path + " records rows " + std::to_string(f.rowStride) +
                    " bytes apart, but --stride says " + std::to_string(o->nStride));
  }
  if (f.frameBytes > kMaxInputFrameBytes) {
    throw ToolError(path + " records frames of " + std::to_string(f.frameBytes) +
                    " bytes; at most " + std::to_string(kMaxInputFrameBytes) + " are taken");
  }
  o->nKind = f.kind;
  o->nWidth = f.width;
  o->nHeight = f.height;
  o->nStride = int32_t(f.rowStride);  // at most kMaxInputFrameBytes, checked above
  // From here on kind and size count as given, just as if the command line had named them.
  o->bHaveKind = o->bHaveSize = true;
}

// The recorded conversion settings, where the command line sets none.
void AdoptSettings(const recording::Format& f, Options* o) {
  // The recorded bit count is taken for Y160 frames only; for other kinds nDataBits keeps its
  // value.
  if (f.kind == kY160 && !o->bHaveDataBits) o->nDataBits = f.dataBits;
  if (f.bayer && !o->bBayer) {
    o->bBayer = true;
    o->nPattern = f.bayer->pattern;
  }
  // Tests f.bayer, not who chose the pattern: with --bayer on the command line, the recorded
  // kernel and gains still apply unless they are set there too.
  if (f.bayer && !o->bHaveAlgorithm) o->nAlgorithm = f.bayer->kernel;
  if (f.bayer && !o->bHaveGains) {
    o->nRGain = f.bayer->gains[0];
    o->nGGain = f.bayer->gains[1];
    o->nBGain = f.bayer->gains[2];
  }
  // The run's clock steps whole frames per second; IIDC rates such as 1.875 round to the nearest.
  if (!o->bHaveFps) o->nFps = int32_t(std::clamp(std::lround(f.frameRate), 1L, 1000L));
}

}  // namespace

std::unique_ptr<FrameSource> OpenRecording(Options* o) {
  std::string error;
  std::unique_ptr<recording::Reader> reader = recording::Reader::Open(o->input, &error);
  if (!reader) throw ToolError(error);
  const recording::Format& f = reader->GetFormat();
  AdoptLayout(o->input, f, o);
  AdoptSettings(f, o);
  // Comes after the merging, so a layout that disagrees is reported first, even for an empty
  // recording.
  if (reader->Frames() == 0) throw ToolError(o->input + " is a recording of no frames");
  return std::make_unique<RecordingSource>(std::move(reader));
}

}  // namespace tarvik
