// Fuzzes the recording sidecar's reader: JSON from anywhere (a file a user downloaded, a
// recording cut short). A refusal is fine; an exception, a crash, or an accepted sidecar that
// breaks its own contract is not. What it accepts reads back the same after writing it out.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  recording::Sidecar s;
  std::string error;
  bool ok = false;
  try {
    ok = recording::ParseSidecar(text, &s, &error);
  } catch (...) {
    std::abort();  // nothing may escape into the program that hosts the reader
  }
  if (!ok) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (!recording::FormatProblem(s.format).empty()) std::abort();
  if (s.version < 1 || s.version > recording::kFormatVersion || s.frames < 0 || s.dropped < 0)
    std::abort();
  if (s.version == 1 && int64_t(s.timestamps.size()) != s.frames) std::abort();
  // Written out (as version 2) and read again: the same description.
  recording::Sidecar again;
  if (!recording::ParseSidecar(recording::SidecarText(s), &again, &error)) std::abort();
  const recording::Format &a = s.format, &b = again.format;
  if (a.kind != b.kind || a.width != b.width || a.height != b.height ||
      a.rowStride != b.rowStride || a.frameBytes != b.frameBytes || a.dataBits != b.dataBits ||
      a.frameRate != b.frameRate || bool(a.bayer) != bool(b.bayer) || s.frames != again.frames ||
      s.complete != again.complete || s.dropped != again.dropped)
    std::abort();
  return 0;
}
