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
  Progress(int64_t total) : nTotal(total), bShow(StderrIsTerminal() && (total < 0 || total > 30)) {}
  void Frame(int64_t done) {
    if (!bShow || done % 10 != 0) return;
    if (nTotal > 0) {
      std::fprintf(stderr, "\rframe %lld of %lld", (long long)done, (long long)nTotal);
    } else {
      std::fprintf(stderr, "\rframe %lld", (long long)done);
    }
    bShown = true;
  }
  ~Progress() {
    if (bShown) std::fprintf(stderr, "\r%40s\r", "");
  }

 private:
  int64_t nTotal;
  bool bShow;
  bool bShown = false;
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

}  // namespace

void RunConversion(Options o) {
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

  // The last line is part of the result: the outputs stay only when it is written.
  const Settings fs = state.ReadSettings();
  bool toStdout = o.output != "-";
  std::FILE* stream = toStdout ? stdout : stderr;
  if (std::fprintf(stream, "gains %d,%d,%d onepush %d\n", fs.nRGain, fs.nGGain, fs.nBGain,
                   fs.bOnePush) < 0 ||
      !files::Flushed(stream)) {
    throw ToolError(std::string("cannot write standard ") + (toStdout ? "output" : "error") + ": " +
                    std::strerror(errno));
  }
  sink->Keep();
}

}  // namespace tarvik
