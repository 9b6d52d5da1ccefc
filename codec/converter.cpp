#include "converter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "converter_internal.h"
#include "demosaic.h"
#include "white_balance.h"
#include "yuv_rows.h"

namespace tarvik {
namespace {

class SteadyClock final : public Clock {
 public:
  uint32_t TickMs() override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
  }
};

// Source rows that lie wholly inside the first srcBytes bytes; the rest of the frame is missing.
int32_t WholeRows(int32_t kind, int32_t width, int32_t height, size_t srcBytes) {
  int64_t rowBytes = SourceRowBytes(kind, width);
  int64_t stride = SourceRowStride(kind, width);
  if (rowBytes <= 0 || int64_t(srcBytes) < rowBytes) return 0;
  return int32_t(std::min<int64_t>(height, 1 + (int64_t(srcBytes) - rowBytes) / stride));
}

// Top-down source rows to bottom-up output rows; output rows of missing source rows are black.
template <typename RowFn>
void ConvertRows(int32_t kind, int32_t w, int32_t h, const uint8_t* src, size_t srcBytes,
                 uint8_t* dst, RowFn convertRow) {
  const int64_t srcStride = SourceRowStride(kind, w);
  const int64_t dstStride = DestStride(w);
  const int32_t whole = WholeRows(kind, w, h, srcBytes);
  for (int32_t i = 0; i < h; ++i) {
    const int32_t r = h - 1 - i;
    uint8_t* out = dst + i * dstStride;
    if (r < whole)
      convertRow(src + r * srcStride, out, r);
    else
      std::memset(out, 0, size_t(3 * w));
  }
}

// The frame being converted, as the per-kind routines see it.
struct Frame {
  int32_t w, h;
  uint8_t* scratch;  // w*h bytes
};

// The packed YUV kinds and grey: one row function call per source row.
void ConvertColourFrame(const Frame& f, int32_t kind, YuvRowFn row, const uint8_t* src,
                        size_t srcBytes, uint8_t* dst) {
  ConvertRows(kind, f.w, f.h, src, srcBytes, dst,
              [&](const uint8_t* s, uint8_t* d, int32_t) { row(s, d, f.w); });
}

// The routines below return the plane a Bayer pass would demosaic.
const uint8_t* ConvertY800(const Frame& f, const FrameSettings& fs, const uint8_t* src,
                           size_t srcBytes, uint8_t* dst) {
  ConvertColourFrame(f, kY800, PickY800Row(), src, srcBytes, dst);
  const size_t planeBytes = size_t(f.w) * size_t(f.h);
  if (!fs.bConvert || srcBytes >= planeBytes) return src;
  // A short frame is demosaiced from a copy with the missing rows black, so the kernels
  // never read past the sample.
  const size_t whole = size_t(WholeRows(kY800, f.w, f.h, srcBytes)) * size_t(f.w);
  if (whole) std::memcpy(f.scratch, src, whole);  // src may be null when empty
  std::memset(f.scratch + whole, 0, planeBytes - whole);
  return f.scratch;
}

const uint8_t* ConvertY160(const Frame& f, const FrameSettings& fs, const uint8_t* src,
                           size_t srcBytes, uint8_t* dst) {
  const int32_t w = f.w, h = f.h;
  uint8_t* scratch = f.scratch;
  // Samples of data bits we cannot read count as missing: the frame comes out black, and so
  // does the plane a Bayer pass demosaics.
  const bool readable = DataBitsReadable(fs.nDataBits);
  const size_t usable = readable ? srcBytes : 0;
  if (fs.nDataBits == 16) {
    Y160Row16Fn row = PickY160Row16();
    ConvertRows(kY160, w, h, src, usable, dst, [&](const uint8_t* s, uint8_t* d, int32_t r) {
      row(s, d, scratch + size_t(r) * size_t(w), w);
    });
  } else {
    const int shift = readable ? fs.nDataBits - 8 : 0;  // unused when nothing is readable
    Y160RowFn row = PickY160Row();
    ConvertRows(kY160, w, h, src, usable, dst, [&](const uint8_t* s, uint8_t* d, int32_t r) {
      row(s, d, scratch + size_t(r) * size_t(w), w, shift);
    });
  }
  // Rows missing from a short frame are black in the scratch plane too.
  const size_t whole = size_t(WholeRows(kY160, w, h, usable)) * size_t(w);
  std::memset(scratch + whole, 0, size_t(w) * size_t(h) - whole);
  return scratch;
}

// RGB24 is passed on unchanged; rows a short sample does not hold are black.
void CopyRgb24(const Frame& f, const uint8_t* src, size_t srcBytes, uint8_t* dst) {
  const size_t frameBytes = size_t(OutputFrameBytes(f.w, f.h));
  const size_t whole = size_t(WholeRows(kRGB24, f.w, f.h, srcBytes));
  const size_t n =
      std::min(srcBytes, whole == size_t(f.h) ? frameBytes : whole * size_t(DestStride(f.w)));
  if (n) std::memcpy(dst, src, n);
  std::memset(dst + n, 0, frameBytes - n);
}

}  // namespace

Clock& DefaultClock() {
  static SteadyClock clock;
  return clock;
}

ConverterState::ConverterState(Clock* clockIn, NoticeSink* sinkIn)
    : clock(clockIn ? clockIn : &DefaultClock()), sink(sinkIn) {}

bool FrameSizeOk(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension &&
         int64_t(width) * height <= kMaxPixels;
}

bool ConverterState::SetFrameSize(int32_t width, int32_t height) {
  if (!FrameSizeOk(width, height)) return false;
  const size_t bytes = size_t(width) * size_t(height);
  if (!pScratch || nScratchBytes < bytes) {
    uint8_t* plane = new (std::nothrow) uint8_t[bytes]();
    if (!plane) return false;
    pScratch.reset(plane);
    nScratchBytes = bytes;
  }
  nWidth = width;
  nHeight = height;
  return true;
}

void ConverterState::ApplySettings(const Settings& update) {
  std::lock_guard<std::mutex> lock(csSettings);
  WindowHandle keptWnd = settings.hNotifyWnd;
  settings = update;
  if (!settings.hNotifyWnd) settings.hNotifyWnd = keptWnd;
  dwSetTick = clock->TickMs();
  ++nSettingsVersion;
}

Settings ConverterState::ReadSettings() const {
  std::lock_guard<std::mutex> lock(csSettings);
  return settings;
}

size_t ConverterState::ConvertFrame(const uint8_t* src, size_t srcBytes, uint8_t* dst,
                                    size_t dstBytes) {
  const FrameSettings fs = ConverterInternals::Snapshot(*this);
  if (fs.bOnePush && !fs.bConvert) ConverterInternals::PostOnePushNotices(*this, 1000, 1000, 1000);

  const int32_t w = nWidth, h = nHeight, kind = nInputKind;
  if (kind < kY411 || kind > kRGB24 || !FrameSizeOk(w, h)) return 0;
  const size_t frameBytes = size_t(OutputFrameBytes(w, h));
  if (!dst || dstBytes < frameBytes || (!src && srcBytes)) return 0;
  if ((kind == kY800 || kind == kY160) && nScratchBytes < size_t(w) * size_t(h)) return 0;

  const Frame f{w, h, pScratch.get()};
  const uint8_t* plane = nullptr;
  switch (kind) {
    case kY411:
      ConvertColourFrame(f, kY411, PickY411Row(), src, srcBytes, dst);
      break;
    case kY422:
      ConvertColourFrame(f, kY422, PickY422Row(), src, srcBytes, dst);
      break;
    case kY444:
      ConvertColourFrame(f, kY444, PickY444Row(), src, srcBytes, dst);
      break;
    case kY800:
      plane = ConvertY800(f, fs, src, srcBytes, dst);
      break;
    case kY160:
      plane = ConvertY160(f, fs, src, srcBytes, dst);
      break;
    default:
      CopyRgb24(f, src, srcBytes, dst);
      break;
  }
  if (plane && fs.bConvert) ConverterInternals::ProcessBayer(*this, fs, plane, dst);
  return frameBytes;
}

FrameSettings ConverterInternals::Snapshot(const ConverterState& state) {
  std::lock_guard<std::mutex> lock(state.csSettings);
  FrameSettings fs;
  static_cast<Settings&>(fs) = state.settings;
  fs.nVersion = state.nSettingsVersion;
  return fs;
}

uint32_t ConverterInternals::SetTick(const ConverterState& state) {
  std::lock_guard<std::mutex> lock(state.csSettings);
  return state.dwSetTick;
}

void ConverterInternals::ProcessBayer(ConverterState& state, const FrameSettings& fs,
                                      const uint8_t* plane, uint8_t* dst) {
  GainFactors factors = FactorsFromSettings(fs.nRGain, fs.nGGain, fs.nBGain);
  // Frames the kernels cannot take (odd width, narrower than 10, lower than 4) stay grey.
  DemosaicFrame(factors, plane, dst, state.nWidth, state.nHeight, fs.nPattern, fs.nAlgorithm);
  if (fs.bOnePush == 1) OnePushStep(state, fs, factors, dst);
}

void ConverterInternals::PostOnePushNotices(ConverterState& state, int32_t red, int32_t green,
                                            int32_t blue) {
  WindowHandle clientWnd;
  int32_t tag;
  {
    std::lock_guard<std::mutex> lock(state.csSettings);
    clientWnd = state.settings.hNotifyWnd;
    tag = state.settings.nNotifyTag;
  }
  if (state.sink) state.sink->OnePushFinished(clientWnd, tag, red, green, blue);
}

void ConverterInternals::OnePushStep(ConverterState& state, const FrameSettings& fs,
                                     GainFactors& factors, const uint8_t* frame) {
  const int32_t w = state.nWidth, h = state.nHeight;
  if (int64_t(w) * h <= 0) return;  // nothing to measure: the request stays pending
  const ColourAverages average = AverageColours(frame, w, h);

  int finishes = 0;
  Settings notice;
  {
    std::lock_guard<std::mutex> lock(state.csSettings);
    Settings& s = state.settings;
    // A settings change during this frame restarted the request; its settings win.
    if (state.nSettingsVersion != fs.nVersion || s.bOnePush != 1) return;

    const bool converged = StepTowardsBalance(average, factors);
    s.nBGain = SettingFromFactor(factors.blue);
    s.nRGain = SettingFromFactor(factors.red);

    const bool timedOut = uint32_t(state.clock->TickMs() - state.dwSetTick) > kOnePushTimeoutMs;
    finishes = int(converged) + int(timedOut);
    if (finishes) {
      s.bOnePush = 0;
      s.nGGain = SettingFromFactor(factors.green);
      notice = s;
    }
  }
  // A request that converges after its time-out is announced twice, with the same gains.
  for (int i = 0; i < finishes; ++i) {
    if (state.sink) {
      state.sink->OnePushFinished(notice.hNotifyWnd, notice.nNotifyTag, notice.nRGain,
                                  notice.nGGain, notice.nBGain);
    }
  }
}

}  // namespace tarvik
