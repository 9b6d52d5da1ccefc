#include "files.h"
#include "recording.h"

namespace recording {

std::unique_ptr<Writer> Writer::Create(const std::string& name, const Format& format,
                                       std::string* error) {
  return Create(name, format, Options{}, error);
}

std::unique_ptr<Writer> Writer::Create(const std::string& name, const Format& format,
                                       const Options& options, std::string* error) {
  std::string problem = FormatProblem(format);
  if (!problem.empty()) {
    *error = "cannot record: " + problem;
    return nullptr;
  }
  Sidecar sidecar;
  sidecar.format = format;
  std::unique_ptr<Writer> writer(new Writer(name, sidecar, options));
  // The sidecar first: from now on it never describes more than the .raw holds.
  if (!writer->WriteSidecar(error)) {
    writer->finished_ = true;
    return nullptr;
  }
  writer->raw_ = std::fopen(RawPath(name).c_str(), "wb");
  if (!writer->raw_) {
    *error = "cannot create " + RawPath(name) + ": " + LastErrorText();
    writer->finished_ = true;
    std::remove(SidecarPath(name).c_str());
    return nullptr;
  }
  writer->lastSidecarMs_ = writer->options_.clock->TickMs();
  return writer;
}

Writer::Writer(const std::string& name, const Sidecar& sidecar, const Options& options)
    : name_(name), sidecar_(sidecar), options_(options) {
  if (!options_.clock) options_.clock = &tarvik::DefaultClock();
}

Writer::~Writer() {
  std::string ignored;
  Finish(&ignored);
}

bool Writer::WriteSidecar(std::string* error) {
  return ReplaceFileText(SidecarPath(name_), SidecarText(sidecar_), error);
}

bool Writer::Append(const uint8_t* frame, size_t bytes, int64_t timestamp, std::string* error) {
  if (finished_ || failed_) {
    *error = finished_ ? "the recording is finished" : "the recording stopped at a failed write";
    return false;
  }
  const Format& f = sidecar_.format;
  if (int64_t(bytes) != f.frameBytes) {
    *error = "a frame of " + std::to_string(bytes) + " bytes does not fit a recording of " +
             std::to_string(f.frameBytes) + "-byte frames";
    return false;
  }
  // Each frame reaches the file at once (a crash keeps it), and before the sidecar names it.
  if (std::fwrite(frame, 1, bytes, raw_) != bytes || std::fflush(raw_) != 0) {
    failed_ = true;
    *error = "cannot write " + RawPath(name_) + ": " + LastErrorText();
    return false;
  }
  sidecar_.frames += 1;
  sidecar_.timestamps.push_back(timestamp);
  const uint32_t now = options_.clock->TickMs();
  if (sidecar_.frames > 1 && now - lastSidecarMs_ < options_.sidecarIntervalMs) return true;
  // A sidecar that cannot be replaced now (a reader has it open) is tried again next frame.
  std::string ignored;
  if (WriteSidecar(&ignored)) lastSidecarMs_ = now;
  return true;
}

bool Writer::Finish(std::string* error) {
  if (!finished_) {
    finished_ = true;
    if (std::fclose(raw_) != 0) failed_ = true;
    raw_ = nullptr;
    if (failed_) KeepWholeFrames();
    sidecar_.complete = !failed_;
    if (WriteSidecar(&finishError_) && failed_) {
      finishError_ = "a write to " + RawPath(name_) + " failed; the recording keeps its first " +
                     std::to_string(sidecar_.frames) + " frames";
    }
  }
  if (!finishError_.empty()) *error = finishError_;
  return finishError_.empty();
}

void Writer::KeepWholeFrames() {
  int64_t size = -1;
  if (std::FILE* raw = std::fopen(RawPath(name_).c_str(), "rb")) {
    size = OpenFileSize(raw);
    std::fclose(raw);
  }
  const int64_t whole = size < 0 ? 0 : size / sidecar_.format.frameBytes;
  if (whole < sidecar_.frames) {
    sidecar_.frames = whole;
    sidecar_.timestamps.resize(size_t(whole));
  }
}

}  // namespace recording
