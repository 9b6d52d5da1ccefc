/*
 * Opens a recording by reading its sidecar, settling how many frames the files really hold, and
 * keeping the .raw and index open for later reads. That frame count bounds each later read. Time
 * stamps come from the index when one is open and otherwise from the sidecar's own list. Reads
 * seek on the shared file handles, so calls on one reader must not overlap.
 */
#include <cerrno>
#include <exception>
#include <new>

#include "file_io.h"
#include "recording.h"

namespace recording {
namespace {

// Builds the number from the last byte down, which gives the same result on any host byte order:
// bytes 10 27 followed by six zeros (hex) give 10000.
int64_t GetStamp(const uint8_t* record) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | record[i];
  return int64_t(v);
}

// Opens a regular file for reading: null with *error "cannot open PATH: reason".
std::FILE* OpenRegular(const std::string& path, int64_t* size, std::string* error) {
  // Checked before opening because some systems let fopen succeed on a directory and fail only at
  // the first read.
  if (files::KindOf(path) == files::Kind::kDirectory) {
    *error = "cannot open " + path + ": it is a directory";
    return nullptr;
  }
  std::FILE* file = files::Open(path, "rb");
  if (!file) {
    *error = "cannot open " + path + ": " + files::ErrorText(errno);
    return nullptr;
  }
  *size = files::SizeOf(file);
  if (*size < 0) {
    *error = "cannot open " + path + ": not a regular file";
    std::fclose(file);
    return nullptr;
  }
  return file;
}

}  // namespace

std::unique_ptr<Reader> Reader::Open(const std::string& path, std::string* error) {
  try {
    // Owned from the start, so each early return below closes whatever files are open through the
    // destructor.
    std::unique_ptr<Reader> reader(new Reader());
    reader->m_paths = PathsOf(path);
    const Paths& p = reader->m_paths;
    if (!ReadSidecar(p.sidecar, &reader->m_sidecar, error)) return nullptr;
    int64_t size = 0;
    reader->m_raw = OpenRegular(p.raw, &size, error);
    if (!reader->m_raw) return nullptr;
    const Sidecar& s = reader->m_sidecar;
    const int64_t frameBytes = s.format.frameBytes;
    int64_t frames = s.frames;  // what the sidecar says: version 1, or complete
    if (s.version >= 2) {
      int64_t indexSize = 0;
      reader->m_index = OpenRegular(p.index, &indexSize, error);
      if (!reader->m_index) return nullptr;
      // Rounds down, so a partly written last record is not counted: 20 bytes name 2 frames.
      const int64_t named = indexSize / kIndexRecordBytes;
      if (s.complete && named != s.frames) {
        *error = p.index + " names " + std::to_string(named) + " frames, not the " +
                 std::to_string(s.frames) + " that " + p.sidecar + " describes as complete";
        return nullptr;
      }
      // Unfinished: the frames the index names, as far as the .raw holds them whole.
      if (!s.complete) frames = std::min(named, size / frameBytes);
    }
    const std::string described = std::to_string(frames) + " frames of " +
                                  std::to_string(frameBytes) + " bytes that " + p.sidecar +
                                  " describes";
    const std::string holds = p.raw + " holds " + std::to_string(size) + " bytes, ";
    // Compares whole frames. For an unfinished version 2 recording this cannot fail, since the
    // count was already cut to what the .raw holds.
    if (size / frameBytes < frames) {
      *error = holds + "fewer than the " + described + " (it is cut short)";
      return nullptr;
    }
    reader->m_frames = frames;
    // With 100-byte frames, a .raw of 250 bytes and an index naming 3, an unfinished recording has
    // 2 frames and 50 trailing bytes. If the index names only 1, the second whole frame is counted
    // as trailing too, 150 bytes in all.
    reader->m_trailingBytes = uint64_t(size - frames * frameBytes);
    if (s.complete && reader->m_trailingBytes != 0) {
      *error = holds + "more than the " + described + " as complete";
      return nullptr;
    }
    return reader;
  } catch (const std::bad_alloc&) {
    *error = path + ": out of memory";
  } catch (const std::exception& e) {
    *error = path + ": " + e.what();
  }
  return nullptr;
}

// Either file may be null here, when opening stopped early or the recording has no index.
Reader::~Reader() {
  if (m_raw) std::fclose(m_raw);
  if (m_index) std::fclose(m_index);
}

// The pixels are read before the time stamp, so a false result may still leave the frame buffer
// overwritten.
bool Reader::ReadFrame(int64_t index, uint8_t* frame, std::string* error, int64_t* timestamp) {
  if (index < 0 || index >= m_frames) {
    *error = "no frame " + std::to_string(index) + " in a recording of " +
             std::to_string(m_frames) + " frames";
    return false;
  }
  const size_t bytes = size_t(m_sidecar.format.frameBytes);
  if (!files::SeekTo(m_raw, index * m_sidecar.format.frameBytes) ||
      std::fread(frame, 1, bytes, m_raw) != bytes) {
    *error = "cannot read frame " + std::to_string(index) + " of " + m_paths.raw +
             " (the file is shorter than when it was opened)";
    return false;
  }
  return !timestamp || Timestamp(index, timestamp, error);
}

bool Reader::Timestamp(int64_t index, int64_t* timestamp, std::string* error) {
  if (index < 0 || index >= m_frames) {
    *error = "no frame " + std::to_string(index) + " in a recording of " +
             std::to_string(m_frames) + " frames";
    return false;
  }
  // No index is open for a version 1 recording, whose stamps were loaded with the sidecar.
  if (!m_index) {
    *timestamp = m_sidecar.timestamps[size_t(index)];
    return true;
  }
  uint8_t record[kIndexRecordBytes];
  if (!files::SeekTo(m_index, index * kIndexRecordBytes) ||
      std::fread(record, 1, sizeof record, m_index) != sizeof record) {
    *error =
        "cannot read the time stamp of frame " + std::to_string(index) + " from " + m_paths.index;
    return false;
  }
  *timestamp = GetStamp(record);
  return true;
}

// Reads the index in blocks rather than seeking for each frame, and replaces whatever the vector
// held.
bool Reader::Timestamps(std::vector<int64_t>* timestamps, std::string* error) {
  try {
    timestamps->clear();
    if (!m_index) {
      timestamps->assign(m_sidecar.timestamps.begin(), m_sidecar.timestamps.begin() + m_frames);
      return true;
    }
    // Reserving up front makes a shortage of memory show here, before any reading; the handler
    // below turns it into an error message.
    timestamps->reserve(size_t(m_frames));
    if (!files::SeekTo(m_index, 0)) return false;
    uint8_t records[4096 * kIndexRecordBytes];
    for (int64_t done = 0; done < m_frames;) {
      // Bounded by m_frames, not by the file's end, because the index of an unfinished recording
      // may name more frames than the .raw holds. For 10000 frames the blocks are 4096, 4096 and
      // 1808 records.
      const size_t n = size_t(std::min<int64_t>(m_frames - done, 4096));
      if (std::fread(records, kIndexRecordBytes, n, m_index) != n) {
        *error = "cannot read the time stamps from " + m_paths.index;
        return false;
      }
      for (size_t i = 0; i < n; ++i) timestamps->push_back(GetStamp(records + i * 8));
      done += int64_t(n);
    }
    return true;
  } catch (const std::bad_alloc&) {
    *error = "out of memory for " + std::to_string(m_frames) + " time stamps";
    return false;
  }
}

}  // namespace recording
