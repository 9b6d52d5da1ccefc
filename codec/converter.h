// The conversion core: one camera frame in, one bottom-up RGB24 (BGR byte order) frame out.
// Pure computation; the clock and the one-push notices go through Clock and NoticeSink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "frame_layout.h"
#include "pixel_kinds.h"

namespace tarvik {

// The one-push request gives up this long after the last settings change.
constexpr uint32_t kOnePushTimeoutMs = 2000;

// Largest frame we accept: 3*w*h (and the padded DIB size) must fit in 32 bits with room to
// spare, and no IIDC camera sends more than this many pixels.
constexpr int32_t kMaxDimension = 16384;
constexpr int64_t kMaxPixels = 64 * 1024 * 1024;

// True for the Y160 data bits we read (the significant bits of each 16-bit sample).
inline bool DataBitsReadable(int32_t bits) {
  return bits == 10 || bits == 12 || bits == 14 || bits == 16;
}

using WindowHandle = void*;

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds, 32 bits, wrapping (the system tick count).
  virtual uint32_t TickMs() = 0;
};

// Told when a one-push white balance ends (or is answered while Bayer is off), with the gains
// in hundredths; clientWnd is the window registered with the settings, null when none.
class NoticeSink {
 public:
  virtual ~NoticeSink() = default;
  virtual void OnePushFinished(WindowHandle clientWnd, int32_t nNotifyTag, int32_t red,
                               int32_t green, int32_t blue) = 0;
};

// std::chrono::steady_clock in milliseconds, truncated to 32 bits.
Clock& DefaultClock();

// The settings, in the order of the SetSettings arguments: what a client sets, what the state
// holds and what a frame is converted with.
struct Settings {
  int32_t nDataBits = 10;
  int32_t bConvert = 0;
  int32_t nPattern = 0;
  int32_t bOnePush = 0;
  int32_t nAlgorithm = 1;
  int32_t nRGain = 100;
  int32_t nGGain = 100;
  int32_t nBGain = 100;
  int32_t nNotifyTag = -1;
  WindowHandle hNotifyWnd = nullptr;  // in an update, null keeps the window registered before
};

// The client's record of the seven codec settings (CodecSettings) from and to ours; templates,
// so that the core needs no Windows header.
template <class CodecSettings>
Settings FromClient(int32_t nDataBits, const CodecSettings& c, int32_t nNotifyTag,
                    WindowHandle hNotifyWnd) {
  return Settings{nDataBits, c.bConvert, c.nPattern, c.bOnePush, c.nAlgorithm,
                  c.nRGain,  c.nGGain,   c.nBGain,   nNotifyTag, hNotifyWnd};
}
template <class CodecSettings>
void ToClient(const Settings& s, int32_t* pnDataBits, CodecSettings* pClient) {
  *pnDataBits = s.nDataBits;
  *pClient =
      CodecSettings{s.bConvert, s.nPattern, s.bOnePush, s.nAlgorithm, s.nRGain, s.nGGain, s.nBGain};
}

// True when w x h is a frame size we convert (1..kMaxDimension each, at most kMaxPixels).
bool FrameSizeOk(int32_t width, int32_t height);

// A frame's buffers as the host lays them out. Source rows are top-down (the first row in
// memory is the image's top row), srcStride bytes apart. Destination rows are |dstStride| bytes
// apart, dst being the lowest address either way: a positive dstStride puts them in the order
// the filter delivers them (bottom-up, the image's bottom row first; RGB24 rows in the source's
// order), a negative one in the reverse order (top-down, as GStreamer, numpy and a DIB of
// negative height lay out rows; RGB24 rows reversed). Only 3 * width bytes of each destination
// row are written, never the bytes between rows. Source and destination must not overlap.
struct FrameBuffers {
  const uint8_t* src = nullptr;
  size_t srcBytes = 0;      // may be short: whole rows are converted, the missing ones black
  ptrdiff_t srcStride = 0;  // at least SourceRowBytes(kind, width)
  uint8_t* dst = nullptr;
  size_t dstBytes = 0;      // at least DestinationBytes(width, height, dstStride)
  ptrdiff_t dstStride = 0;  // |dstStride| at least 3 * width
};

// Why a frame was not converted (nothing is written then).
enum class FrameRefusal : int32_t {
  kNone = 0,
  kUnknownKind,   // no input kind negotiated
  kFrameSize,     // no acceptable frame size set
  kNoBuffer,      // no destination, or no source for a non-empty sample
  kSourceStride,  // source rows closer than one row, or too far apart to address
  kDestStride,    // destination rows closer than 3 * width, or too far apart to address
  kDestTooSmall,  // the destination cannot hold every row
};
// One line of English for a refusal, e.g. for a host's error message.
const char* FrameRefusalText(FrameRefusal refusal);

struct FrameResult {
  size_t bytes = 0;  // DestinationBytes of the frame, 0 when refused
  FrameRefusal refusal = FrameRefusal::kNone;
};

// Bytes from the start of a destination to the end of its last row: (h-1) * |dstStride| + 3w;
// -1 when |dstStride| < 3 * width or the frame would not fit in the address space.
int64_t DestinationBytes(int32_t width, int32_t height, ptrdiff_t dstStride);

// What ConvertFrame would say about the layout of frames of this kind and size, without a
// frame (hosts check at negotiation): kNone, kUnknownKind, kFrameSize, kSourceStride or
// kDestStride.
FrameRefusal CheckFrameLayout(int32_t kind, int32_t width, int32_t height, ptrdiff_t srcStride,
                              ptrdiff_t dstStride);

// Threads for the frames of a live stream: one below kStreamingThreadsFrom pixels, where one
// thread keeps up with any camera and waking helpers would only add latency; above it a few,
// kStreamingThreads at most, so that the frame's latency drops while several streams still
// leave each other cores (share them through ThreadBudget::Machine()).
constexpr int64_t kStreamingThreadsFrom = 2000000;
constexpr int32_t kStreamingThreads = 4;
int32_t StreamingThreads(int32_t width, int32_t height);

class ConverterInternals;
class ThreadBudget;
class WorkerPool;

// Most threads one converter takes.
constexpr int32_t kMaxThreads = 64;
// Frames of fewer pixels are converted on the calling thread alone: below this (about 50 us of
// work on one thread), handing out bands costs more than it saves. Counted in pixels of a YUV
// kind or of a 3x3 demosaic; a grey or RGB24 frame, four times cheaper per pixel, needs four
// times as many, a 5x5 demosaic about half. Bands hold at least kMinBandPixels such pixels.
constexpr int64_t kMinPixelsForThreads = 1 << 18;
constexpr int64_t kMinBandPixels = 1 << 15;
// Grey and RGB24 output frames of at least this many bytes are written past the cache
// (stream_copy.h): they cannot stay in the cache of most machines together with their source.
constexpr int64_t kStreamOutputBytes = 16 << 20;

// One converter: the settings, under a lock (clients set them from any thread), and the frame
// size, input kind and scratch plane, which only the streaming thread touches.
class ConverterState {
 public:
  explicit ConverterState(Clock* clock = nullptr, NoticeSink* sink = nullptr);
  ~ConverterState();  // joins the workers
  ConverterState(const ConverterState&) = delete;
  ConverterState& operator=(const ConverterState&) = delete;

  // SetSettings: stores the values, restarts the one-push time-out, keeps the old window when
  // the new one is null.
  void ApplySettings(const Settings& settings);
  // GetSettings: what the client set, with the gains a one-push request wrote back.
  Settings ReadSettings() const;

  // Sets the size and grows the zeroed scratch plane to w*h bytes when needed.
  // False (state unchanged) when the size is not acceptable or memory runs out.
  bool SetFrameSize(int32_t width, int32_t height);
  // Threads a frame may be converted on, the calling thread included; 0 means MachineThreads()
  // (worker_pool.h). 1, the default, converts on the calling thread alone and starts nothing.
  // Starts the workers here, once, never for a frame; frames of at least kMinPixelsForThreads
  // pixels are then split into row bands, byte for byte the same frame. With a budget, a frame
  // takes only the helpers the budget has room for at that moment. Call between frames, from
  // the converting thread. False, with the threads as before, for a count outside
  // 0..kMaxThreads; when the system starts fewer threads than asked, the converter uses those.
  bool SetThreads(int32_t threads, ThreadBudget* budget = nullptr);
  // Threads in use: 1 plus the workers started.
  int32_t Threads() const;

  void SetInputKind(tarvik::InputKind kind) { nInputKind = kind; }
  tarvik::InputKind InputKind() const { return nInputKind; }
  int32_t Width() const { return nWidth; }
  int32_t Height() const { return nHeight; }

  // Converts one frame laid out as the host has it (see FrameBuffers).
  FrameResult ConvertFrame(const FrameBuffers& frame);

  // Converts one frame in the filter's layout: source rows SourceRowStride(kind, width) apart,
  // output bottom-up with rows DestStride(width) apart. src holds srcBytes bytes (the sample's
  // data); dst holds dstBytes. Source rows that are not whole inside srcBytes are written black.
  // Returns the bytes produced (OutputFrameBytes), or 0 with nothing written for an unknown
  // kind, an unset or unacceptable frame size, or a destination smaller than OutputFrameBytes.
  size_t ConvertFrame(const uint8_t* src, size_t srcBytes, uint8_t* dst, size_t dstBytes);

 private:
  friend class ConverterInternals;

  mutable std::mutex csSettings;
  // Guarded by csSettings.
  Settings settings;
  uint32_t dwSetTick = 0;
  uint32_t nSettingsVersion = 0;  // bumped by every settings change

  // The streaming thread's.
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  tarvik::InputKind nInputKind = kInputNone;
  std::unique_ptr<uint8_t[]> pScratch;  // nScratchBytes bytes, top-down 8-bit plane
  size_t nScratchBytes = 0;
  std::unique_ptr<WorkerPool> pWorkers;  // none while one thread converts
  ThreadBudget* pBudget = nullptr;       // none: the workers are always free
  int64_t nMinPixelsForThreads = kMinPixelsForThreads;
  int64_t nMinBandPixels = kMinBandPixels;
  int64_t nStreamOutputBytes = kStreamOutputBytes;

  Clock* clock;      // never null
  NoticeSink* sink;  // may be null: notices go nowhere
};

}  // namespace tarvik
