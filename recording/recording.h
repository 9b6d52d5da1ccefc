// A recording: NAME.raw holds the camera's frames as delivered, back to back; NAME.idx (the
// index) holds one time stamp per frame, a little-endian signed 64-bit number in 100 ns units,
// 8 bytes each, appended as frames are written; NAME.json (the sidecar) is the header: what
// the frames are, and at the end how many there are. The viewer, the tool, the GStreamer
// elements and the Python module write and read recordings through Writer and Reader.
//
// On disk at every moment: the index names only frames whose bytes are in the .raw and synced
// to the disk (the writer syncs the .raw, then extends the index, at least every
// Options::syncIntervalMs and at the end), so a crash or a power cut loses at most those last
// seconds, and a full disk keeps every frame the index names. The sidecar is written at the
// start ("complete": false) and rewritten once at the end ("complete": true, "frames",
// "dropped"); a recording that never got its final sidecar holds the frames its index names.
//
// Version 1 recordings (time stamps in the sidecar, no index) are read as before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "converter.h"

namespace recording {

// The sidecar's "format" and "version". A reader takes every version up to its own.
constexpr const char* kFormatName = "tarvik-recording";
constexpr int32_t kFormatVersion = 2;

// Largest frame a recording holds (a 4:4:4 frame of the core's largest size fits).
constexpr int64_t kMaxFrameBytes = int64_t(1) << 30;
// Bytes of one index record.
constexpr int64_t kIndexRecordBytes = 8;

// The Bayer conversion the frames were shown with (Y800 and Y160 only).
struct Bayer {
  int32_t pattern = tarvik::kGB_RG;     // BayerPattern
  int32_t kernel = tarvik::kKernel3x3;  // DemosaicKernel
  int32_t gains[3] = {100, 100, 100};   // red, green, blue in hundredths
};

// What each frame of the .raw is.
struct Format {
  tarvik::InputKind kind = tarvik::kInputNone;
  int32_t width = 0;
  int32_t height = 0;
  int64_t rowStride = 0;   // bytes between the starts of consecutive rows, top row first
  int64_t frameBytes = 0;  // bytes of each frame in the .raw (rows and any filler after them)
  int32_t dataBits = 8;    // significant bits of a sample: 8, or 10, 12, 14, 16 for Y160
  std::optional<Bayer> bayer;
  double frameRate = 0;  // frames per second the camera was set to
};

// The least a frame of this kind and size takes with rows rowStride apart: every row whole.
int64_t MinimumFrameBytes(int32_t kind, int32_t width, int32_t height, int64_t rowStride);

// Why a format cannot describe a recording ("" when it can).
std::string FormatProblem(const Format& format);

// The sidecar.
struct Sidecar {
  int32_t version = kFormatVersion;
  Format format;
  int64_t frames = 0;               // as the sidecar says: the final count once complete
  int64_t dropped = 0;              // frames the writer had no room for and left out (version 2)
  bool complete = false;            // written at the end; false while recording or after a crash
  std::vector<int64_t> timestamps;  // version 1 only: one per frame, 100 ns units
};

// The sidecar as JSON text (version 2), and back (versions 1 and 2). ParseSidecar refuses
// (false, *error set) text that is no JSON, no recording of ours, of a later version, or whose
// fields are missing, of the wrong type, out of range or inconsistent; unknown fields are
// ignored. Nothing throws; memory stays within a few times what the fields need.
std::string SidecarText(const Sidecar& sidecar);
bool ParseSidecar(const std::string& text, Sidecar* sidecar, std::string* error);
// The same from the file, streamed: *error is "PATH: reason".
bool ReadSidecar(const std::string& path, Sidecar* sidecar, std::string* error);

// The three files of a recording given by NAME, NAME.json or NAME.raw (or NAME.idx). An
// extension written in capitals (REC.JSON) gives the others in capitals too.
struct Paths {
  std::string sidecar, raw, index;
};
Paths PathsOf(const std::string& path);
// NAME -> NAME.json, NAME.raw, NAME.idx. NameOf takes NAME.json, NAME.raw or NAME.idx (in
// any case) back to NAME.
std::string SidecarPath(const std::string& name);
std::string RawPath(const std::string& name);
std::string IndexPath(const std::string& name);
std::string NameOf(const std::string& path);

// Writes a recording. Append takes a copy of the frame into a bounded queue and returns at
// once; a thread of the writer's own writes the queue to the files. One thread appends;
// Frames and Dropped may be read from any thread.
class Writer {
 public:
  enum class WhenFull {
    kDrop,  // a frame that finds the queue full is left out and counted (a camera's stream)
    kWait,  // Append waits for room (a program converting files, which must keep every frame)
  };
  struct Options {
    uint32_t syncIntervalMs = 2000;        // the .raw is synced and the index extended this often
    size_t queueBytes = size_t(64) << 20;  // room for frames waiting (at least 2 frames)
    WhenFull whenFull = WhenFull::kDrop;
    tarvik::Clock* clock = nullptr;  // null: tarvik::DefaultClock()
  };

  // Creates NAME.raw, NAME.idx and NAME.json (no frames yet), replacing any recording of that
  // name. Null with *error set when the format is not one a recording holds or a file cannot
  // be written.
  static std::unique_ptr<Writer> Create(const std::string& name, const Format& format,
                                        std::string* error);
  static std::unique_ptr<Writer> Create(const std::string& name, const Format& format,
                                        const Options& options, std::string* error);
  // Finishes the recording when Finish was not called.
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Takes a frame of exactly format.frameBytes bytes with its time stamp. True when it was
  // queued or, the queue being full (kDrop), dropped and counted. False with *error set when
  // the frame has another size, the recording is finished, or a write has failed (then no
  // more frames are taken; the recording keeps the frames its index names).
  bool Append(const uint8_t* frame, size_t bytes, int64_t timestamp, std::string* error);
  // Writes what is queued, syncs the files and writes the final sidecar ("complete": true
  // unless a write failed). Further calls do nothing and return the first call's result.
  bool Finish(std::string* error);

  // Frames taken (queued or written); once finished, the frames the recording holds.
  int64_t Frames() const { return m_taken.load(); }
  int64_t Dropped() const { return m_dropped.load(); }  // left out for want of room
  const Format& GetFormat() const { return m_format; }

 private:
  struct Queued {
    std::vector<uint8_t> frame;
    int64_t timestamp = 0;
  };

  Writer(const std::string& name, const Format& format, const Options& options);
  bool Open(std::string* error);
  void Run();  // the writer thread
  // Syncs the .raw and appends the pending time stamps to the index; false on failure.
  bool SyncAndIndex();
  // After a failed write: index the pending frames wholly in the .raw, as far as it goes.
  void IndexWholeFrames();
  void Failed(const std::string& error);

  const std::string m_name;
  const Paths m_paths;
  const Format m_format;
  Options m_options;
  size_t m_capacity = 2;  // frames the queue holds

  std::mutex m_lock;  // the queue, the spare buffers, the flags and m_error
  std::condition_variable m_work, m_room;
  std::deque<Queued> m_queue;
  std::vector<std::vector<uint8_t>> m_spare;
  bool m_stop = false;
  bool m_failed = false;
  std::string m_error;  // why the writer thread stopped

  // The writer thread's own.
  std::FILE* m_raw = nullptr;
  std::FILE* m_index = nullptr;
  std::vector<int64_t> m_pending;  // time stamps of frames written since the last sync
  int64_t m_indexed = 0;           // frames the index names
  uint32_t m_lastSyncMs = 0;

  std::atomic<int64_t> m_taken{0};
  std::atomic<int64_t> m_dropped{0};
  std::thread m_thread;
  bool m_finished = false;
  std::string m_finishError;  // why Finish failed, empty when it did not
};

// Reads a recording: the sidecar, checked against the .raw (and the index) beside it.
class Reader {
 public:
  // Opens NAME.json (or NAME, or NAME.raw). Null with *error set, naming the file and the
  // fault, when a file is missing or unreadable, the sidecar is refused, or the files do not
  // agree: the .raw holds fewer frames than a complete sidecar or a version 1 sidecar
  // describes (or, for a complete recording, more). An unfinished version 2 recording holds
  // the frames its index names that are wholly in the .raw. Nothing throws.
  static std::unique_ptr<Reader> Open(const std::string& path, std::string* error);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const Sidecar& Info() const { return m_sidecar; }
  const Format& GetFormat() const { return m_sidecar.format; }
  int64_t Frames() const { return m_frames; }
  int64_t Dropped() const { return m_sidecar.dropped; }
  // Bytes of the .raw after the frames read: the tail of an interrupted recording.
  uint64_t TrailingBytes() const { return m_trailingBytes; }

  // Reads frame index (0 .. Frames() - 1) into frame, which holds format.frameBytes bytes, and
  // its time stamp when timestamp is not null. False with *error set for an index outside
  // the recording or a failed read.
  bool ReadFrame(int64_t index, uint8_t* frame, std::string* error, int64_t* timestamp = nullptr);
  bool Timestamp(int64_t index, int64_t* timestamp, std::string* error);
  // Every time stamp, in frame order (8 bytes each in memory).
  bool Timestamps(std::vector<int64_t>* timestamps, std::string* error);

 private:
  Reader() = default;

  Paths m_paths;
  Sidecar m_sidecar;
  std::FILE* m_raw = nullptr;
  std::FILE* m_index = nullptr;  // version 2
  int64_t m_frames = 0;
  uint64_t m_trailingBytes = 0;
};

}  // namespace recording
