/*
 * Records frames by appending each to the .raw, flushing it, and only then counting it in the
 * in-memory sidecar, which is written out from time to time. Create must succeed before frames are
 * appended, and Finish, or the destructor in its place, closes the .raw and writes the last
 * sidecar. A failed write stops further frames and makes Finish recount what the .raw really
 * holds.
 */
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
    // Keeps the destructor's Finish from closing a file that was never opened and from writing the
    // sidecar again.
    writer->m_finished = true;
    return nullptr;
  }
  writer->m_raw = std::fopen(RawPath(name).c_str(), "wb");
  if (!writer->m_raw) {
    *error = "cannot create " + RawPath(name) + ": " + LastErrorText();
    writer->m_finished = true;
    std::remove(SidecarPath(name).c_str());
    return nullptr;
  }
  writer->m_lastSidecarMs = writer->m_options.clock->TickMs();
  return writer;
}

Writer::Writer(const std::string& name, const Sidecar& sidecar, const Options& options)
    : m_name(name), m_sidecar(sidecar), m_options(options) {
  if (!m_options.clock) m_options.clock = &tarvik::DefaultClock();
}

// A failure is dropped here, so a caller that needs to know must call Finish itself.
Writer::~Writer() {
  std::string ignored;
  Finish(&ignored);
}

bool Writer::WriteSidecar(std::string* error) {
  return ReplaceFileText(SidecarPath(m_name), SidecarText(m_sidecar), error);
}

bool Writer::Append(const uint8_t* frame, size_t bytes, int64_t timestamp, std::string* error) {
  if (m_finished || m_failed) {
    *error = m_finished ? "the recording is finished" : "the recording stopped at a failed write";
    return false;
  }
  const Format& f = m_sidecar.format;
  // A wrong size is refused before anything is written, so the writer stays usable for the next
  // frame.
  if (int64_t(bytes) != f.frameBytes) {
    *error = "a frame of " + std::to_string(bytes) + " bytes does not fit a recording of " +
             std::to_string(f.frameBytes) + "-byte frames";
    return false;
  }
  // Each frame reaches the file at once (a crash keeps it), and before the sidecar names it.
  if (std::fwrite(frame, 1, bytes, m_raw) != bytes || std::fflush(m_raw) != 0) {
    m_failed = true;
    *error = "cannot write " + RawPath(m_name) + ": " + LastErrorText();
    return false;
  }
  m_sidecar.frames += 1;
  m_sidecar.timestamps.push_back(timestamp);
  const uint32_t now = m_options.clock->TickMs();
  // The first frame gets a sidecar at once. The unsigned difference stays right when the tick
  // count wraps: from 4294967000 to 500 is 796 ms.
  if (m_sidecar.frames > 1 && now - m_lastSidecarMs < m_options.sidecarIntervalMs) return true;
  // A sidecar that cannot be replaced now (a reader has it open) is tried again next frame.
  std::string ignored;
  if (WriteSidecar(&ignored)) m_lastSidecarMs = now;
  return true;
}

bool Writer::Finish(std::string* error) {
  if (!m_finished) {
    m_finished = true;
    if (std::fclose(m_raw) != 0) m_failed = true;
    m_raw = nullptr;
    // Must follow the fclose, which may still write buffered bytes, since the file is measured by
    // opening it anew.
    if (m_failed) KeepWholeFrames();
    m_sidecar.complete = !m_failed;
    if (WriteSidecar(&m_finishError) && m_failed) {
      m_finishError = "a write to " + RawPath(m_name) + " failed; the recording keeps its first " +
                      std::to_string(m_sidecar.frames) + " frames";
    }
  }
  if (!m_finishError.empty()) *error = m_finishError;
  return m_finishError.empty();
}

void Writer::KeepWholeFrames() {
  int64_t size = -1;
  if (std::FILE* raw = std::fopen(RawPath(m_name).c_str(), "rb")) {
    size = OpenFileSize(raw);
    std::fclose(raw);
  }
  // With 1000-byte frames, 2500 bytes give 2 whole frames. A file that cannot be opened or
  // measured counts as 0. The count is only ever lowered, as a frame beyond it would have no time
  // stamp.
  const int64_t whole = size < 0 ? 0 : size / m_sidecar.format.frameBytes;
  if (whole < m_sidecar.frames) {
    m_sidecar.frames = whole;
    m_sidecar.timestamps.resize(size_t(whole));
  }
}

}  // namespace recording
