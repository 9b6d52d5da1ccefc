/*
 * Keeps copies of passing frames under a lock and hands out further copies, so a reader's picture
 * stays whole while the next frame comes in. The shown frame is stored with its rows bottom-up,
 * the camera's frame byte for byte, and the recorder appends camera frames to a writer it owns
 * from Start until Stop. Both callbacks run after the lock is released, so they may call back into
 * the same object without a deadlock.
 */
#include "frames.h"

#include <cstring>

#include "frame_layout.h"

namespace viewer {

FrameStore::FrameStore(std::function<void()> firstFrame) : m_firstFrame(std::move(firstFrame)) {}

void FrameStore::Reset() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_frame.clear();
  m_width = m_height = 0;
  m_told = false;
}

void FrameStore::OnFrame(const uint8_t* data, size_t bytes, int32_t width, int32_t height) {
  const bool topDown = height < 0;
  const int32_t rows = topDown ? -height : height;
  if (width <= 0 || rows <= 0 || !tarvik::FrameSizeOk(width, rows)) return;
  const int64_t stride = tarvik::DestStride(width);
  const size_t needed = size_t(stride * rows);
  // A longer buffer is accepted; only the needed bytes are copied and its tail is ignored.
  if (bytes < needed) return;
  bool tell = false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_frame.resize(needed);
    if (topDown) {
      // Turns the rows over: of 3 rows, row 0 is stored as row 2 and row 2 as row 0.
      for (int32_t r = 0; r < rows; ++r)
        std::memcpy(&m_frame[size_t((rows - 1 - r) * stride)], data + r * stride, size_t(stride));
    } else {
      std::memcpy(m_frame.data(), data, needed);
    }
    m_width = width;
    m_height = rows;
    // Decided under the lock, so just one frame after a Reset announces itself.
    tell = !m_told;
    m_told = true;
  }
  if (tell && m_firstFrame) m_firstFrame();
}

bool FrameStore::Latest(std::vector<uint8_t>* frame, int32_t* width, int32_t* height) const {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_frame.empty()) return false;
  *frame = m_frame;
  *width = m_width;
  *height = m_height;
  return true;
}

Recorder::Recorder(std::function<void()> stoppedByItself)
    : m_stoppedByItself(std::move(stoppedByItself)) {}

void Recorder::Start(std::unique_ptr<recording::Writer> writer, int64_t frames) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_writer = std::move(writer);
  m_wanted = frames;
  m_skipped = 0;
  m_full = false;
  m_error.clear();
  m_started = std::chrono::steady_clock::now();
}

bool Recorder::Active() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_writer != nullptr;
}

int64_t Recorder::Recorded() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_writer ? m_writer->Frames() : 0;
}

void Recorder::OnFrame(const uint8_t* data, size_t bytes, int64_t start) {
  m_seen.fetch_add(1);
  bool stopped = false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // A full recording keeps its writer until Stop takes it; leaving here keeps later frames out
    // and stops the callback from running again.
    if (!m_writer || m_full) return;
    if (int64_t(bytes) != m_writer->GetFormat().frameBytes) {
      ++m_skipped;
      return;
    }
    // Elapsed nanoseconds divided by 100: 2,500,000 ns after Start become 25,000.
    if (start < 0) {
      start = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now() - m_started)
                  .count() /
              100;
    }
    if (!m_writer->Append(data, bytes, start, &m_error))
      m_full = true;
    else if (m_wanted > 0 && m_writer->Frames() >= m_wanted)
      m_full = true;
    stopped = m_full;
  }
  if (stopped && m_stoppedByItself) m_stoppedByItself();
}

Recorder::Result Recorder::Stop() {
  std::unique_ptr<recording::Writer> writer;
  Result result;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // With the writer moved out, the next OnFrame finds none, and Finish below runs without making
    // the streaming thread wait for the lock.
    writer = std::move(m_writer);
    result.skipped = m_skipped;
    result.error = m_error;
  }
  if (!writer) return result;
  std::string finishError;
  const bool finished = writer->Finish(&finishError);
  result.frames = writer->Frames();
  result.ok = finished && result.error.empty();
  // An error from Append comes first; Finish's message is used only when there was none.
  if (result.error.empty() && !finished) result.error = finishError;
  return result;
}

void SampleStore::OnFrame(const uint8_t* data, size_t bytes) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_frame.assign(data, data + bytes);
}

void SampleStore::Reset() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_frame.clear();
}

bool SampleStore::Latest(std::vector<uint8_t>* frame) const {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_frame.empty()) return false;
  *frame = m_frame;
  return true;
}

}  // namespace viewer
