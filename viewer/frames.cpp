#include "frames.h"

#include <cstring>

#include "frame_layout.h"

namespace viewer {

FrameStore::FrameStore(std::function<void()> firstFrame) : firstFrame_(std::move(firstFrame)) {}

void FrameStore::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  frame_.clear();
  width_ = height_ = 0;
  told_ = false;
}

void FrameStore::OnFrame(const uint8_t* data, size_t bytes, int32_t width, int32_t height) {
  const bool topDown = height < 0;
  const int32_t rows = topDown ? -height : height;
  if (width <= 0 || rows <= 0 || !tarvik::FrameSizeOk(width, rows)) return;
  const int64_t stride = tarvik::DestStride(width);
  const size_t needed = size_t(stride * rows);
  if (bytes < needed) return;
  bool tell = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    frame_.resize(needed);
    if (topDown) {
      for (int32_t r = 0; r < rows; ++r)
        std::memcpy(&frame_[size_t((rows - 1 - r) * stride)], data + r * stride, size_t(stride));
    } else {
      std::memcpy(frame_.data(), data, needed);
    }
    width_ = width;
    height_ = rows;
    tell = !told_;
    told_ = true;
  }
  if (tell && firstFrame_) firstFrame_();
}

bool FrameStore::Latest(std::vector<uint8_t>* frame, int32_t* width, int32_t* height) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (frame_.empty()) return false;
  *frame = frame_;
  *width = width_;
  *height = height_;
  return true;
}

Recorder::Recorder(std::function<void()> stoppedByItself)
    : stoppedByItself_(std::move(stoppedByItself)) {}

void Recorder::Start(std::unique_ptr<recording::Writer> writer, int64_t frames) {
  std::lock_guard<std::mutex> hold(lock_);
  writer_ = std::move(writer);
  wanted_ = frames;
  skipped_ = 0;
  full_ = false;
  error_.clear();
  started_ = std::chrono::steady_clock::now();
}

bool Recorder::Active() const {
  std::lock_guard<std::mutex> hold(lock_);
  return writer_ != nullptr;
}

int64_t Recorder::Recorded() const {
  std::lock_guard<std::mutex> hold(lock_);
  return writer_ ? writer_->Frames() : 0;
}

void Recorder::OnFrame(const uint8_t* data, size_t bytes, int64_t start) {
  seen_.fetch_add(1);
  bool stopped = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!writer_ || full_) return;
    if (int64_t(bytes) != writer_->GetFormat().frameBytes) {
      ++skipped_;
      return;
    }
    if (start < 0) {
      start = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now() - started_)
                  .count() /
              100;
    }
    if (!writer_->Append(data, bytes, start, &error_))
      full_ = true;
    else if (wanted_ > 0 && writer_->Frames() >= wanted_)
      full_ = true;
    stopped = full_;
  }
  if (stopped && stoppedByItself_) stoppedByItself_();
}

Recorder::Result Recorder::Stop() {
  std::unique_ptr<recording::Writer> writer;
  Result result;
  {
    std::lock_guard<std::mutex> hold(lock_);
    writer = std::move(writer_);
    result.skipped = skipped_;
    result.error = error_;
  }
  if (!writer) return result;
  std::string finishError;
  const bool finished = writer->Finish(&finishError);
  result.frames = writer->Frames();
  result.ok = finished && result.error.empty();
  if (result.error.empty() && !finished) result.error = finishError;
  return result;
}

}  // namespace viewer
