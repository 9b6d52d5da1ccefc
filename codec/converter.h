// The conversion core: one camera frame in, one bottom-up RGB24 (BGR byte order) frame out.
// Pure computation; the clock and the one-push notices go through Clock and NoticeSink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tarvik {

// The negotiated input subtype.
enum InputKind : int32_t {
  kInputNone = -1,
  kY411 = 0,
  kY422 = 1,
  kY444 = 2,
  kY800 = 3,
  kY160 = 4,
  kRGB24 = 5,
};

// nPattern values: row kinds of the even and the odd source rows.
enum BayerPattern : int32_t { kGB_RG = 0, kBG_GR = 1, kRG_GB = 2, kGR_BG = 3 };

// nAlgorithm values.
enum DemosaicKernel : int32_t { kKernel3x3 = 1, kKernel5x5 = 2 };

// The one-push request gives up this long after the last settings change.
constexpr uint32_t kOnePushTimeoutMs = 2000;

// Largest frame we accept: 3*w*h (and the padded DIB size) must fit in 32 bits with room to
// spare, and no IIDC camera sends more than this many pixels.
constexpr int32_t kMaxDimension = 16384;
constexpr int64_t kMaxPixels = 64 * 1024 * 1024;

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

// The settings a client sets in one call, in the order of the SetSettings arguments.
struct SettingsUpdate {
  int32_t nDataBits = 10;
  int32_t bConvert = 0;
  int32_t nPattern = 0;
  int32_t bOnePush = 0;
  int32_t nAlgorithm = 1;
  int32_t nRGain = 100;
  int32_t nGGain = 100;
  int32_t nBGain = 100;
  int32_t nNotifyTag = -1;
  WindowHandle hNotifyWnd = nullptr;  // null keeps the window registered before
};

// What one frame uses, copied under csSettings once per frame.
struct FrameSettings {
  int32_t nDataBits;
  int32_t bConvert;
  int32_t nPattern;
  int32_t bOnePush;
  int32_t nAlgorithm;
  int32_t nRGain;
  int32_t nGGain;
  int32_t nBGain;
  uint32_t nVersion;  // settings version the copy was taken at
};

struct ConverterState {
  explicit ConverterState(Clock* clock = nullptr, NoticeSink* sink = nullptr);
  ConverterState(const ConverterState&) = delete;
  ConverterState& operator=(const ConverterState&) = delete;

  std::mutex csSettings;

  int32_t nWidth = 0;
  int32_t nHeight = 0;
  std::unique_ptr<uint8_t[]> pScratch;  // nScratchBytes bytes, top-down 8-bit plane
  size_t nScratchBytes = 0;
  int32_t nInputKind = kInputNone;

  // Settings (written under csSettings).
  int32_t nDataBits = 10;
  uint32_t dwSetTick = 0;
  int32_t bConvert = 0;
  int32_t nPattern = 0;
  int32_t bOnePush = 0;
  int32_t nAlgorithm = 1;
  int32_t nRGain = 100;
  int32_t nGGain = 100;
  int32_t nBGain = 100;
  int32_t nNotifyTag = -1;
  WindowHandle hNotifyWnd = nullptr;
  uint32_t nSettingsVersion = 0;  // bumped by every settings change

  int64_t llSumB = 0, llSumG = 0, llSumR = 0;

  // Factors in 1/1024 and their packed words; refreshed from the settings on every Bayer frame.
  int32_t nBGainFix = 1024, nRGainFix = 1024, nGGainFix = 1024;
  uint64_t qwBGain = ~0ull, qwGGain = ~0ull, qwRGain = ~0ull;

  const uint64_t qwZero = 0;
  const uint64_t qwOddMask = 0xFF00FF00FF00FF00ull;
  const uint64_t qwEvenMask = 0x00FF00FF00FF00FFull;
  const uint64_t qwThrees = 0x0003000300030003ull;
  const uint64_t qwFives = 0x0005000500050005ull;

  Clock* clock;       // never null
  NoticeSink* sink;   // may be null: notices go nowhere
};

// Input size of a frame of this kind, computed from the size alone; -1 for an unknown kind.
int64_t InputSize(int32_t kind, int32_t width, int32_t height);

// Bytes between the starts of consecutive source rows of this kind; 0 for an unknown kind.
int64_t SourceRowStride(int32_t kind, int32_t width);

// Bytes one source row of w pixels occupies (without filler).
int64_t SourceRowBytes(int32_t kind, int32_t width);

// Destination rows are 3*w raised to a multiple of 4 apart (the DIB stride).
inline int64_t DestStride(int32_t width) { return (3 * int64_t(width) + 3) & ~int64_t(3); }

// Bytes of one output frame: DestStride(w) * h, which is 3*w*h when w is a multiple of 4.
inline int64_t OutputFrameBytes(int32_t width, int32_t height) {
  return DestStride(width) * height;
}

// True when w x h is a frame size we convert (1..kMaxDimension each, at most kMaxPixels).
bool FrameSizeOk(int32_t width, int32_t height);

// Sets nWidth, nHeight and grows the zeroed scratch plane to w*h bytes when needed.
// False (state unchanged) when the size is not acceptable or memory runs out.
bool SetFrameSize(ConverterState& state, int32_t width, int32_t height);

// SetSettings: stores the values, stamps dwSetTick, keeps the old window when the new one is null.
void ApplySettings(ConverterState& state, const SettingsUpdate& update);

// GetSettings: data bits and the seven codec settings, under the lock.
FrameSettings ReadSettings(ConverterState& state);

// Converts one frame. src holds srcBytes bytes (the sample's data); dst holds dstBytes.
// Source rows that are not whole inside srcBytes are written black. Returns the bytes produced
// (OutputFrameBytes), or 0 with nothing written for an unknown kind, an unset or unacceptable
// frame size, or a destination smaller than OutputFrameBytes.
size_t ConvertFrame(ConverterState& state, const uint8_t* src, size_t srcBytes, uint8_t* dst,
                    size_t dstBytes);

// The per-kind routines ConvertFrame dispatches to. They trust their arguments: dst holds
// OutputFrameBytes(w, h), for Y160 pScratch holds w*h bytes; src holds srcBytes bytes.
size_t ConvertY411(ConverterState& state, const FrameSettings& fs, const uint8_t* src,
                   size_t srcBytes, uint8_t* dst);
size_t ConvertY422(ConverterState& state, const FrameSettings& fs, const uint8_t* src,
                   size_t srcBytes, uint8_t* dst);
size_t ConvertY444(ConverterState& state, const FrameSettings& fs, const uint8_t* src,
                   size_t srcBytes, uint8_t* dst);
size_t ConvertY800(ConverterState& state, const FrameSettings& fs, const uint8_t* src,
                   size_t srcBytes, uint8_t* dst);
size_t ConvertY160(ConverterState& state, const FrameSettings& fs, const uint8_t* src,
                   size_t srcBytes, uint8_t* dst);

// Bayer post-step over a w*h top-down plane: gain refresh, demosaic, one-push step.
void ProcessBayer(ConverterState& state, const FrameSettings& fs, const uint8_t* plane,
                  uint8_t* dst);

}  // namespace tarvik
