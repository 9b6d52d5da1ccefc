#include "recording_output.h"

#include <memory>

#include "demosaic.h"
#include "file_io.h"
#include "input.h"
#include "output_file.h"
#include "recording.h"
#include "tool_error.h"

namespace tarvik {
namespace {

recording::Format FormatOf(const Options& o, const FrameSource& source) {
  recording::Format f;
  f.kind = o.nKind;
  f.width = o.nWidth;
  f.height = o.nHeight;
  f.rowStride = InputRowStride(o);
  f.frameBytes = int64_t(source.FrameBytes());
  f.dataBits = o.nKind == kY160 ? o.nDataBits : 8;
  // The conversion the frames are to be shown with, where it is one a recording can say.
  const bool mosaic = o.nKind == kY800 || o.nKind == kY160;
  if (o.bBayer && mosaic && DemosaicTakes(o.nPattern, o.nAlgorithm))
    f.bayer = recording::Bayer{o.nPattern, o.nAlgorithm, {o.nRGain, o.nGGain, o.nBGain}};
  f.frameRate = o.nFps;
  return f;
}

}  // namespace

bool IsRecordingOutput(const std::string& output) {
  return output != "-" && recording::NameOf(output) != output &&
         recording::PathsOf(output).sidecar == output;
}

void WriteRecording(const Options& o, FrameSource* source) {
  const recording::Paths finals = recording::PathsOf(o.output);
  const std::string temporary =
      files::TemporaryBeside(recording::NameOf(o.output), 5);  // + ".json"
  const recording::Paths temps = recording::PathsOf(temporary + ".json");
  // Listed before the writer makes them, so that a signal takes them back at any moment.
  OutputFile raw(finals.raw), index(finals.index), sidecar(finals.sidecar);
  raw.Adopt(temps.raw);
  index.Adopt(temps.index);
  sidecar.Adopt(temps.sidecar);

  recording::Writer::Options options;
  options.whenFull = recording::Writer::WhenFull::kWait;  // every frame, however slow the disk
  std::string error;
  std::unique_ptr<recording::Writer> writer =
      recording::Writer::Create(temporary, FormatOf(o, *source), options, &error);
  if (!writer) throw ToolError(error);
  std::vector<uint8_t> frame(source->FrameBytes());
  const int64_t interval = 10000000 / o.nFps;  // 100 ns units
  for (int64_t n = 0; source->Next(frame.data()); ++n) {
    if (!writer->Append(frame.data(), frame.size(), n * interval, &error)) throw ToolError(error);
  }
  if (!writer->Finish(&error)) throw ToolError(error);
  raw.Place();
  index.Place();
  sidecar.Place();
  HoldSignals hold;  // a signal now would undo some files and not others
  raw.Keep();
  index.Keep();
  sidecar.Keep();
}

}  // namespace tarvik
