/*
 * Records frames from a background thread: Append copies each frame it accepts into a queue, the
 * thread that Open starts writes it to the .raw, and SyncAndIndex adds time stamps to the index
 * once their frames are on disk. m_lock guards the queue, the spare buffers and the failure state,
 * while the pending stamps belong to the thread until Finish has joined it. Finish, which the
 * destructor also calls, lets the queue drain and then replaces the sidecar with the final counts.
 * After a failed write the recording is cut to the frames its index names.
 */
#include <algorithm>
#include <cerrno>

#include "file_io.h"
#include "recording.h"

namespace recording {
namespace {

// The index's record of one time stamp: little-endian, whatever the machine.
void PutStamp(int64_t stamp, uint8_t* record) {
  // Unsigned, so that the shifts are well defined for negative stamps. 258 becomes 02 01 and six
  // zero bytes, -1 eight bytes of FF.
  uint64_t v = uint64_t(stamp);
  for (int i = 0; i < 8; ++i, v >>= 8) record[i] = uint8_t(v);
}

// Bytes the .raw is written in: frames of a few bytes still reach the system in large writes.
constexpr size_t kRawBuffer = size_t(1) << 20;

// A file of the recording created in place: a NewFile moved over the old one at once, still
// open for writing; the stream is the caller's to close.
std::FILE* CreateInPlace(const std::string& path, std::string* error) {
  files::NewFile file;
  if (!file.Create(path, error) || !file.Replace(error)) return nullptr;
  std::FILE* stream = file.Stream();
  file.Release();
  return stream;
}

}  // namespace

std::unique_ptr<Writer> Writer::Create(const std::string& name, const Format& format,
                                       std::string* error) {
  return Create(name, format, Options{}, error);
}

std::unique_ptr<Writer> Writer::Create(const std::string& name, const Format& format,
                                       const Options& options, std::string* error) {
  const std::string problem = FormatProblem(format);
  if (!problem.empty()) {
    *error = "cannot record: " + problem;
    return nullptr;
  }
  std::unique_ptr<Writer> writer(new Writer(name, format, options));
  if (!writer->Open(error)) return nullptr;
  return writer;
}

Writer::Writer(const std::string& name, const Format& format, const Options& options)
    : m_name(name), m_paths(PathsOf(name + ".json")), m_format(format), m_options(options) {
  if (!m_options.clock) m_options.clock = &tarvik::DefaultClock();
  const size_t frame = size_t(format.frameBytes);
  // The frames that fit in queueBytes, held within 2 and 4096: with 64 MiB and 2 MiB frames 32,
  // with frames larger than queueBytes still 2. Create has checked the format before this
  // division.
  m_capacity = std::max<size_t>(2, std::min<size_t>(m_options.queueBytes / frame, 4096));
}

bool Writer::Open(std::string* error) {
  m_finished = true;  // until everything is open: the destructor has nothing to finish
  // The .raw and the index first, empty: from then on a sidecar of this name never meets the
  // frames of an older recording.
  m_raw = CreateInPlace(m_paths.raw, error);
  if (!m_raw) return false;
  m_index = CreateInPlace(m_paths.index, error);
  if (!m_index) {
    std::fclose(m_raw);
    m_raw = nullptr;
    files::Remove(m_paths.raw);
    return false;
  }
  // setvbuf must come before the first write to the stream.
  std::setvbuf(m_raw, nullptr, _IOFBF, kRawBuffer);
  Sidecar header;
  header.format = m_format;
  const std::string text = SidecarText(header);
  if (!files::ReplaceWith(m_paths.sidecar, text.data(), text.size(), true, error)) {
    std::fclose(m_raw);
    std::fclose(m_index);
    m_raw = m_index = nullptr;
    files::Remove(m_paths.raw);
    files::Remove(m_paths.index);
    return false;
  }
  // Set before the thread starts, since the thread then reads and writes it without the lock.
  m_lastSyncMs = m_options.clock->TickMs();
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::exception&) {
    *error = "cannot record " + m_name + ": no thread to write it";
    std::fclose(m_raw);
    std::fclose(m_index);
    m_raw = m_index = nullptr;
    return false;
  }
  // From here on Finish has a thread to join and files to close.
  m_finished = false;
  return true;
}

Writer::~Writer() {
  std::string ignored;
  Finish(&ignored);
}

bool Writer::Append(const uint8_t* frame, size_t bytes, int64_t timestamp, std::string* error) {
  if (int64_t(bytes) != m_format.frameBytes) {
    *error = "a frame of " + std::to_string(bytes) + " bytes does not fit a recording of " +
             std::to_string(m_format.frameBytes) + "-byte frames";
    return false;
  }
  std::vector<uint8_t> buffer;
  {
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_finished || m_failed) {
      *error = m_failed ? m_error : "the recording is finished";
      return false;
    }
    if (m_queue.size() >= m_capacity) {
      if (m_options.whenFull == WhenFull::kDrop) {
        // To the caller a dropped frame is a success; the count goes into the sidecar.
        m_dropped.fetch_add(1);
        return true;
      }
      // A failure must end the wait too: the thread has then left Run and would make no more room.
      m_room.wait(hold, [&] { return m_queue.size() < m_capacity || m_failed; });
      if (m_failed) {
        *error = m_error;
        return false;
      }
    }
    // A buffer that Run has finished with still has its capacity, so the copy below usually needs
    // no allocation.
    if (!m_spare.empty()) {
      buffer = std::move(m_spare.back());
      m_spare.pop_back();
    }
  }
  // The copy outside the lock: the writer thread goes on meanwhile.
  try {
    buffer.assign(frame, frame + bytes);
  } catch (const std::bad_alloc&) {
    m_dropped.fetch_add(1);  // no memory for it now: as if the queue were full
    return true;
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.push_back({std::move(buffer), timestamp});
  }
  m_taken.fetch_add(1);
  m_work.notify_one();
  return true;
}

// Keeps the first error, discards the frames nobody will write now and wakes each Append waiting
// for room.
void Writer::Failed(const std::string& error) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_failed) m_error = error;
  m_failed = true;
  m_queue.clear();
  m_room.notify_all();
}

bool Writer::SyncAndIndex() {
  // The frames reach the disk before the index names them.
  if (!files::Synced(m_raw)) {
    Failed("cannot write " + m_paths.raw + ": " + files::ErrorText(errno));
    return false;
  }
  std::vector<uint8_t> records(m_pending.size() * kIndexRecordBytes);
  for (size_t i = 0; i < m_pending.size(); ++i)
    PutStamp(m_pending[i], records.data() + i * kIndexRecordBytes);
  const bool written =
      records.empty() || std::fwrite(records.data(), 1, records.size(), m_index) == records.size();
  if (!written || !files::Synced(m_index)) {
    Failed("cannot write " + m_paths.index + ": " + files::ErrorText(errno));
    return false;
  }
  m_indexed += int64_t(m_pending.size());
  m_pending.clear();
  m_lastSyncMs = m_options.clock->TickMs();
  return true;
}

void Writer::Run() {
  for (;;) {
    Queued item;
    {
      std::unique_lock<std::mutex> hold(m_lock);
      // With stamps pending the wait ends after the sync interval, so the last frames get synced
      // even if no more arrive; at least 1 ms keeps the loop from spinning.
      const uint32_t waitMs =
          m_pending.empty() ? 3600000u : std::max<uint32_t>(m_options.syncIntervalMs, 1u);
      m_work.wait_for(hold, std::chrono::milliseconds(waitMs),
                      [&] { return !m_queue.empty() || m_stop || m_failed; });
      if (m_failed) return;
      // Stops only once the queue is empty, so the frames taken before Finish are still written.
      if (m_queue.empty() && m_stop) return;
      if (!m_queue.empty()) {
        item = std::move(m_queue.front());
        m_queue.pop_front();
        m_room.notify_one();
      }
    }
    // Empty after a wait that merely timed out.
    if (!item.frame.empty()) {
      if (std::fwrite(item.frame.data(), 1, item.frame.size(), m_raw) != item.frame.size()) {
        Failed("cannot write " + m_paths.raw + ": " + files::ErrorText(errno));
        return;
      }
      m_pending.push_back(item.timestamp);
      std::lock_guard<std::mutex> hold(m_lock);
      m_spare.push_back(std::move(item.frame));
    }
    const uint32_t now = m_options.clock->TickMs();
    // Unsigned subtraction stays right when the tick count wraps: from 4294967290 to 10 is 16 ms.
    if (!m_pending.empty() && now - m_lastSyncMs >= m_options.syncIntervalMs && !SyncAndIndex())
      return;
  }
}

void Writer::IndexWholeFrames() {
  std::fflush(m_raw);
  const int64_t size = files::SizeOf(m_raw);
  // Whole frames in the .raw. With 100-byte frames, 1050 bytes, 7 frames indexed and 5 pending,
  // that is 10, so 3 more stamps are written.
  const int64_t whole = size < 0 ? m_indexed : size / m_format.frameBytes;
  const size_t more = size_t(std::clamp<int64_t>(whole - m_indexed, 0, int64_t(m_pending.size())));
  std::vector<uint8_t> records(more * kIndexRecordBytes);
  for (size_t i = 0; i < more; ++i) PutStamp(m_pending[i], records.data() + i * kIndexRecordBytes);
  // As far as the disk takes it: each whole record names a frame that is there.
  const size_t put = records.empty() ? 0 : std::fwrite(records.data(), 1, records.size(), m_index);
  std::fflush(m_index);
  m_indexed += int64_t(put / kIndexRecordBytes);
  m_pending.clear();
}

bool Writer::Finish(std::string* error) {
  if (!m_finished) {
    // Set first, so a second call, such as the destructor's, skips the work and reports the same
    // result.
    m_finished = true;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = true;
    }
    m_work.notify_one();
    m_thread.join();
    // The thread has been joined, so the last pending stamps can be synced from here; after a
    // failure this is not tried again.
    const bool failed = m_failed || !SyncAndIndex();
    if (failed) IndexWholeFrames();
    // A failed write leaves the index the measure of what the recording holds.
    const int64_t indexSize = files::SizeOf(m_index);
    if (failed && indexSize >= 0) m_indexed = std::min(m_indexed, indexSize / kIndexRecordBytes);
    const bool closed = std::fclose(m_raw) == 0;
    const bool indexClosed = std::fclose(m_index) == 0;
    m_raw = m_index = nullptr;
    m_taken = m_indexed;
    Sidecar header;
    header.format = m_format;
    header.frames = m_indexed;
    header.dropped = m_dropped.load();
    header.complete = !failed && closed && indexClosed;
    const std::string text = SidecarText(header);
    // Replaced last, after both files are closed, because "complete" depends on how the closing
    // went.
    if (!files::ReplaceWith(m_paths.sidecar, text.data(), text.size(), true, &m_finishError)) {
      m_finishError += failed ? "; the recording holds the " + std::to_string(m_indexed) +
                                    " frames its index names"
                              : "";
    } else if (!header.complete) {
      m_finishError = (m_error.empty() ? "a write to " + m_paths.raw + " failed" : m_error) +
                      "; the recording keeps its first " + std::to_string(m_indexed) + " frames";
    }
  }
  if (!m_finishError.empty()) *error = m_finishError;
  return m_finishError.empty();
}

}  // namespace recording
