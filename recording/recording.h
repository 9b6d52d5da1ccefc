// A recording: NAME.raw holds the camera's frames as delivered, back to back; NAME.json (the
// sidecar) says what they are. The viewer writes recordings; the tool and the simulated camera
// read them. Portable: no platform calls beyond the C++ library's files.
//
// Each frame goes to the .raw at once. The sidecar is rewritten whole, under a temporary name
// moved over the old one: at the start, after the first frame, then at most once a second while
// frames arrive (rewriting it per frame would cost as much as the frames after some minutes, as
// it holds every time stamp), and at the end. At every moment it describes only frames already
// in the .raw, so a program that dies mid-way leaves a recording whose frames up to the last
// rewrite are usable ("complete": false; the .raw may hold a second's frames more).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter.h"

namespace recording {

// The sidecar's "format" and "version". A reader takes every version up to its own.
constexpr const char* kFormatName = "tarvik-recording";
constexpr int32_t kFormatVersion = 1;

// Largest frame a recording holds (a 4:4:4 frame of the core's largest size fits).
constexpr int64_t kMaxFrameBytes = int64_t(1) << 30;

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

// The whole sidecar.
struct Sidecar {
  Format format;
  int64_t frames = 0;
  bool complete = false;            // written at the end; false while recording or after a crash
  std::vector<int64_t> timestamps;  // one per frame, 100 ns units, as the camera stamped them
};

// The sidecar as JSON text, and back. ParseSidecar refuses (false, *error set) text that is no
// JSON, no recording of ours, of a later version, or whose fields are missing, of the wrong
// type, out of range or inconsistent; unknown fields are ignored.
std::string SidecarText(const Sidecar& sidecar);
bool ParseSidecar(const std::string& text, Sidecar* sidecar, std::string* error);

// NAME -> NAME.json and NAME.raw. NameOf takes NAME, NAME.json or NAME.raw back to NAME.
std::string SidecarPath(const std::string& name);
std::string RawPath(const std::string& name);
std::string NameOf(const std::string& path);

// Writes a recording. Not thread-safe: one thread appends.
class Writer {
 public:
  struct Options {
    uint32_t sidecarIntervalMs = 1000;  // 0 rewrites the sidecar after every frame
    tarvik::Clock* clock = nullptr;     // null: tarvik::DefaultClock()
  };

  // Writes NAME.json (no frames yet) and then creates NAME.raw, replacing both. Null with
  // *error set when the format is not one a recording holds or a file cannot be written.
  static std::unique_ptr<Writer> Create(const std::string& name, const Format& format,
                                        std::string* error);
  static std::unique_ptr<Writer> Create(const std::string& name, const Format& format,
                                        const Options& options, std::string* error);
  // Finishes the recording when Finish was not called.
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Appends a frame of exactly format.frameBytes bytes with its time stamp. False with *error
  // set when the frame has another size or a file cannot be written; after a failed write the
  // writer takes no more frames and the recording keeps what was written before.
  bool Append(const uint8_t* frame, size_t bytes, int64_t timestamp, std::string* error);
  // Closes the .raw and writes the final sidecar ("complete": true unless a write failed).
  // Further calls do nothing and return the first call's result. After a failed write the
  // sidecar keeps the frames wholly in the .raw ("complete": false) and Finish returns false.
  bool Finish(std::string* error);

  int64_t Frames() const { return m_sidecar.frames; }
  const Format& GetFormat() const { return m_sidecar.format; }

 private:
  Writer(const std::string& name, const Sidecar& sidecar, const Options& options);
  bool WriteSidecar(std::string* error);
  // After a failed write: the sidecar counts only the frames wholly in the .raw.
  void KeepWholeFrames();

  std::string m_name;
  Sidecar m_sidecar;
  Options m_options;
  std::FILE* m_raw = nullptr;
  uint32_t m_lastSidecarMs = 0;
  bool m_failed = false;  // a write failed: the .raw may end in part of a frame
  bool m_finished = false;
  std::string m_finishError;  // why Finish failed, empty when it did not
};

// Reads a recording: the sidecar, checked against the .raw beside it.
class Reader {
 public:
  // Opens NAME.json (or NAME, or NAME.raw). Null with *error set, naming the file and the
  // fault, when either file is missing or unreadable, the sidecar is refused by ParseSidecar, or
  // the .raw holds fewer bytes than the sidecar's frames (or, for a complete recording, more).
  static std::unique_ptr<Reader> Open(const std::string& path, std::string* error);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const Sidecar& Info() const { return m_sidecar; }
  const Format& GetFormat() const { return m_sidecar.format; }
  int64_t Frames() const { return m_sidecar.frames; }
  // Bytes of the .raw after the described frames: the tail of an interrupted recording.
  uint64_t TrailingBytes() const { return m_trailingBytes; }

  // Reads frame index (0 .. Frames() - 1) into frame, which holds format.frameBytes bytes.
  // False with *error set for an index outside the recording or a failed read.
  bool ReadFrame(int64_t index, uint8_t* frame, std::string* error);

 private:
  Reader() = default;

  std::string m_rawPath;
  Sidecar m_sidecar;
  std::FILE* m_raw = nullptr;
  uint64_t m_trailingBytes = 0;
};

}  // namespace recording
