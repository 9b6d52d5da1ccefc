/*
 * Turns the frames of the input into the output and commits that output only once the whole run
 * has worked. Opening the input comes first because it completes the options the rest depends on.
 * The run then takes one of three ways: frames written unconverted as a recording, a 16-bit
 * demosaic, or the 8-bit converter. Both converting ways reuse one set of buffers for all frames,
 * then place the output, print the gains line and keep the output, in that order.
 */
#include "run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "converter.h"
#include "demosaic.h"
#include "file_io.h"
#include "frame_clock.h"
#include "frame_sink.h"
#include "input.h"
#include "platform.h"
#include "recording_output.h"
#include "tool_error.h"

namespace tarvik {
namespace {

// Progress on a terminal for runs that take a while.
class Progress {
 public:
  // A negative total stands for an unknown number of frames; such a run shows its count too, while
  // a known total of 30 or less stays silent.
  Progress(int64_t total)
      : m_nTotal(total), m_bShow(StderrIsTerminal() && (total < 0 || total > 30)) {}
  void Frame(int64_t done) {
    if (!m_bShow || done % 10 != 0) return;
    if (m_nTotal > 0) {
      std::fprintf(stderr, "\rframe %lld of %lld", (long long)done, (long long)m_nTotal);
    } else {
      std::fprintf(stderr, "\rframe %lld", (long long)done);
    }
    m_bShown = true;
  }
  // Blanks the counter with 40 spaces. This also happens when an exception leaves the frame loop,
  // so an error message does not run into the count.
  ~Progress() {
    if (m_bShown) std::fprintf(stderr, "\r%40s\r", "");
  }

 private:
  int64_t m_nTotal;
  bool m_bShow;
  bool m_bShown = false;
};

Settings SettingsFrom(const Options& o) {
  Settings u;
  u.nDataBits = o.nDataBits;
  u.bConvert = o.bBayer ? 1 : 0;
  u.nPattern = o.nPattern;
  u.bOnePush = o.bOnePush ? 1 : 0;
  u.nAlgorithm = o.nAlgorithm;
  u.nRGain = o.nRGain;
  u.nGGain = o.nGGain;
  u.nBGain = o.nBGain;
  return u;
}

// The last line of a run; the outputs stay only when it is written.
void PrintFinalLine(const std::string& output, const Settings& fs) {
  bool toStdout = output != "-";
  std::FILE* stream = toStdout ? stdout : stderr;
  // The text may wait in the stream's buffer, so a failed write can show only at the flush; both
  // must succeed.
  if (std::fprintf(stream, "gains %d,%d,%d onepush %d\n", fs.nRGain, fs.nGGain, fs.nBGain,
                   fs.bOnePush) < 0 ||
      !files::Flushed(stream)) {
    throw ToolError(std::string("cannot write standard ") + (toStdout ? "output" : "error") + ": " +
                    std::strerror(errno));
  }
}

// --depth 16: the Y160 mosaic demosaiced at its data bits, beside the converter (whose output
// is 8-bit), with the same gains; frames of 16-bit samples, little-endian.
void RunDeepConversion(const Options& o, FrameSource& source) {
  const int32_t w = o.nWidth, h = o.nHeight;
  // The refusals stand before OpenSink, so settings this path cannot honour end the run before an
  // output is opened.
  if (o.nKind != kY160 || !o.bBayer)
    throw ToolError("--depth 16 needs a Y160 mosaic to demosaic (--kind Y160 and --bayer)");
  if (!DemosaicTakes(o.nPattern, o.nAlgorithm))
    throw ToolError("--depth 16 needs one of the patterns 0..3 and kernels 1..3");
  if (o.bOnePush) throw ToolError("--depth 16 has no one-push white balance; give --gains");
  const int64_t stride = InputRowStride(o);
  std::vector<uint8_t> in(source.FrameBytes());
  // Widened before multiplying: three samples for each of 40000x20000 pixels make 2400000000, too
  // many for int32_t.
  std::vector<uint16_t> plane(size_t(w) * size_t(h));
  std::vector<uint16_t> out(size_t(3) * size_t(w) * size_t(h));
  std::vector<uint8_t> bytes(2 * out.size());
  const GainFactors gains = FactorsFromSettings(o.nRGain, o.nGGain, o.nBGain);
  // Bottom-up, as the 8-bit frames are.
  const PixelRows16 rows{out.data() + size_t(h - 1) * 3 * size_t(w), -3 * ptrdiff_t(w)};
  std::unique_ptr<FrameSink> sink = OpenSink(o.output, 16, o.nDataBits);
  {
    Progress progress(source.KnownFrames());
    for (int64_t index = 0; source.Next(in.data()); ++index) {
      for (int32_t r = 0; r < h; ++r) {
        // Input rows lie stride bytes apart, the rows of plane exactly w samples apart. The bytes
        // 03 FF become 0x03FF, 1023.
        const uint8_t* row = in.data() + r * stride;  // big-endian samples
        for (int32_t x = 0; x < w; ++x)
          plane[size_t(r) * w + x] = uint16_t(row[2 * x] << 8 | row[2 * x + 1]);
      }
      // With w 10 and h 4, rows starts at sample 90 and steps by -30, so mosaic row 0 fills the
      // end of out and row 3 its start.
      DemosaicFrame16(gains, PlaneRows16{plane.data(), w}, rows, w, h, o.nDataBits, o.nPattern,
                      o.nAlgorithm);
      // Split by shifts, so the low byte comes first whatever the byte order of the machine.
      for (size_t i = 0; i < out.size(); ++i) {
        bytes[2 * i] = uint8_t(out[i]);
        bytes[2 * i + 1] = uint8_t(out[i] >> 8);
      }
      // HasMore is needed only at index 0: a later index already proves that there are several
      // frames, which decides whether image files are numbered.
      sink->Write(bytes.data(), bytes.size(), w, h, index, index > 0 || source.HasMore());
      progress.Frame(index + 1);
    }
  }
  // Keep comes after the printed line, so a PrintFinalLine that throws leaves it uncalled.
  sink->Place();
  Settings fs;
  fs.nRGain = o.nRGain, fs.nGGain = o.nGGain, fs.nBGain = o.nBGain, fs.bOnePush = 0;
  PrintFinalLine(o.output, fs);
  sink->Keep();
}

}  // namespace

void RunConversion(Options o) {
  // Passed by address: size, kind and conversion settings may come from the input itself, so o
  // must not be read for them earlier.
  std::unique_ptr<FrameSource> source = OpenInput(&o);
  if (IsRecordingOutput(o.output)) return WriteRecording(o, source.get());
  const int32_t w = o.nWidth, h = o.nHeight;
  // Other patterns and kernels leave the grey frame as it is, at any size.
  const bool mosaic = IsMosaic(o.nKind);
  if (o.bBayer && mosaic && DemosaicTakes(o.nPattern, o.nAlgorithm) && !DemosaicSizeOk(w, h)) {
    throw ToolError(
        "Bayer conversion needs an even width of at least 10 and a height of at least 4, not " +
        std::to_string(w) + "x" + std::to_string(h));
  }
  if (o.nDepth == 16) {
    RunDeepConversion(o, *source);
    return;
  }

  // Declared before state, which holds its address, and therefore destroyed after it.
  FrameClock clock(o.nFps);
  ConverterState state(&clock, nullptr);
  state.SetThreads(o.nThreads);
  state.SetInputKind(o.nKind);
  if (!state.SetFrameSize(w, h)) throw ToolError("out of memory for frames of this size");
  state.ApplySettings(SettingsFrom(o));

  // Input rows as they lie (packed, --stride or the recording's stride apart) in; the filter's
  // bottom-up rows out, padded to DestStride, whose filler the core never writes and so stays zero.
  std::vector<uint8_t> in(source->FrameBytes());
  std::vector<uint8_t> out(size_t(OutputFrameBytes(w, h)));
  FrameBuffers frame;
  // These pointers serve every frame, so in and out must not be resized while the loop runs.
  frame.src = in.data();
  frame.srcBytes = in.size();
  frame.srcStride = ptrdiff_t(InputRowStride(o));
  frame.dst = out.data();
  frame.dstBytes = out.size();
  frame.dstStride = ptrdiff_t(DestStride(w));
  std::unique_ptr<FrameSink> sink = OpenSink(o.output);
  {
    Progress progress(source->KnownFrames());
    for (int64_t index = 0; source->Next(in.data()); ++index) {
      // Time moves by frames and not by the wall clock, so a one-push times out after the same
      // frame however fast the run is.
      clock.Advance();
      FrameResult result = state.ConvertFrame(frame);
      if (result.refusal != FrameRefusal::kNone) {
        throw ToolError("the converter refused frame " + std::to_string(index + 1) + ": " +
                        FrameRefusalText(result.refusal));
      }
      bool several = index > 0 || source->HasMore();
      sink->Write(out.data(), out.size(), w, h, index, several);
      progress.Frame(index + 1);
    }
  }
  sink->Place();

  // Read back after the last frame, so gains changed by a one-push are the ones printed.
  PrintFinalLine(o.output, state.ReadSettings());
  sink->Keep();
}

}  // namespace tarvik
