#include "converter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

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

// The packed YUV kinds and grey: one row function call per source row.
size_t ConvertColourFrame(ConverterState& state, int32_t kind, YuvRowFn row, const uint8_t* src,
                          size_t srcBytes, uint8_t* dst) {
  const int32_t w = state.nWidth, h = state.nHeight;
  ConvertRows(kind, w, h, src, srcBytes, dst,
              [&](const uint8_t* s, uint8_t* d, int32_t) { row(s, d, w); });
  return size_t(OutputFrameBytes(w, h));
}

}  // namespace

Clock& DefaultClock() {
  static SteadyClock clock;
  return clock;
}

ConverterState::ConverterState(Clock* clockIn, NoticeSink* sinkIn)
    : clock(clockIn ? clockIn : &DefaultClock()), sink(sinkIn) {}

int64_t InputSize(int32_t kind, int32_t width, int32_t height) {
  const int64_t pixels = int64_t(width) * height;
  switch (kind) {
    case kY411: return pixels * 3 / 2;  // trunc(w*h*1.5)
    case kY422:
    case kY160: return 2 * pixels;
    case kY444:
    case kRGB24: return 3 * pixels;
    case kY800: return pixels;
    default: return -1;
  }
}

int64_t SourceRowStride(int32_t kind, int32_t width) {
  const int64_t w = width;
  switch (kind) {
    case kY411: return w * 3 / 2;
    case kY422:
    case kY160: return (2 * w + 3) & ~int64_t(3);
    case kY444: return (3 * w + 3) & ~int64_t(3);
    case kY800: return w;
    case kRGB24: return DestStride(width);
    default: return 0;
  }
}

int64_t SourceRowBytes(int32_t kind, int32_t width) {
  const int64_t w = width;
  switch (kind) {
    case kY411: return w * 3 / 2;
    case kY422:
    case kY160: return 2 * w;
    case kY444:
    case kRGB24: return 3 * w;
    case kY800: return w;
    default: return 0;
  }
}

bool FrameSizeOk(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension &&
         int64_t(width) * height <= kMaxPixels;
}

bool SetFrameSize(ConverterState& state, int32_t width, int32_t height) {
  if (!FrameSizeOk(width, height)) return false;
  const size_t bytes = size_t(width) * size_t(height);
  if (!state.pScratch || state.nScratchBytes < bytes) {
    uint8_t* plane = new (std::nothrow) uint8_t[bytes]();
    if (!plane) return false;
    state.pScratch.reset(plane);
    state.nScratchBytes = bytes;
  }
  state.nWidth = width;
  state.nHeight = height;
  return true;
}

void ApplySettings(ConverterState& state, const SettingsUpdate& u) {
  std::lock_guard<std::mutex> lock(state.csSettings);
  state.nDataBits = u.nDataBits;
  state.bConvert = u.bConvert;
  state.nPattern = u.nPattern;
  state.bOnePush = u.bOnePush;
  state.nAlgorithm = u.nAlgorithm;
  state.nRGain = u.nRGain;
  state.nGGain = u.nGGain;
  state.nBGain = u.nBGain;
  state.dwSetTick = state.clock->TickMs();
  state.nNotifyTag = u.nNotifyTag;
  if (u.hNotifyWnd) state.hNotifyWnd = u.hNotifyWnd;
  ++state.nSettingsVersion;
}

FrameSettings ReadSettings(ConverterState& state) {
  std::lock_guard<std::mutex> lock(state.csSettings);
  return FrameSettings{state.nDataBits, state.bConvert, state.nPattern, state.bOnePush,
                       state.nAlgorithm, state.nRGain,  state.nGGain,   state.nBGain,
                       state.nSettingsVersion};
}

size_t ConvertY411(ConverterState& state, const FrameSettings&, const uint8_t* src,
                   size_t srcBytes, uint8_t* dst) {
  return ConvertColourFrame(state, kY411, PickY411Row(), src, srcBytes, dst);
}

size_t ConvertY422(ConverterState& state, const FrameSettings&, const uint8_t* src,
                   size_t srcBytes, uint8_t* dst) {
  return ConvertColourFrame(state, kY422, PickY422Row(), src, srcBytes, dst);
}

size_t ConvertY444(ConverterState& state, const FrameSettings&, const uint8_t* src,
                   size_t srcBytes, uint8_t* dst) {
  return ConvertColourFrame(state, kY444, PickY444Row(), src, srcBytes, dst);
}

size_t ConvertY800(ConverterState& state, const FrameSettings& fs, const uint8_t* src,
                   size_t srcBytes, uint8_t* dst) {
  const int32_t w = state.nWidth, h = state.nHeight;
  const size_t produced = ConvertColourFrame(state, kY800, PickY800Row(), src, srcBytes, dst);
  if (fs.bConvert) {
    const size_t planeBytes = size_t(w) * size_t(h);
    const uint8_t* plane = src;
    if (srcBytes < planeBytes) {
      // A short frame is demosaiced from a copy with the missing rows black, so the kernels
      // never read past the sample.
      const size_t whole = size_t(WholeRows(kY800, w, h, srcBytes)) * size_t(w);
      if (whole) std::memcpy(state.pScratch.get(), src, whole);  // src may be null when empty
      std::memset(state.pScratch.get() + whole, 0, planeBytes - whole);
      plane = state.pScratch.get();
    }
    ProcessBayer(state, fs, plane, dst);
  }
  return produced;
}

size_t ConvertY160(ConverterState& state, const FrameSettings& fs, const uint8_t* src,
                   size_t srcBytes, uint8_t* dst) {
  const int32_t w = state.nWidth, h = state.nHeight;
  uint8_t* scratch = state.pScratch.get();
  const bool written = fs.nDataBits == 16 || fs.nDataBits == 10 || fs.nDataBits == 12 ||
                       fs.nDataBits == 14;
  if (written) {
    if (fs.nDataBits == 16) {
      Y160Row16Fn row = PickY160Row16();
      ConvertRows(kY160, w, h, src, srcBytes, dst, [&](const uint8_t* s, uint8_t* d, int32_t r) {
        row(s, d, scratch + size_t(r) * size_t(w), w);
      });
    } else {
      const int shift = fs.nDataBits - 8;
      Y160RowFn row = PickY160Row();
      ConvertRows(kY160, w, h, src, srcBytes, dst, [&](const uint8_t* s, uint8_t* d, int32_t r) {
        row(s, d, scratch + size_t(r) * size_t(w), w, shift);
      });
    }
    // Rows missing from a short frame are black in the scratch plane too.
    const size_t whole = size_t(WholeRows(kY160, w, h, srcBytes)) * size_t(w);
    std::memset(scratch + whole, 0, size_t(w) * size_t(h) - whole);
  }
  if (fs.bConvert) ProcessBayer(state, fs, scratch, dst);
  return size_t(OutputFrameBytes(w, h));
}

void ProcessBayer(ConverterState& state, const FrameSettings& fs, const uint8_t* plane,
                  uint8_t* dst) {
  RefreshGains(state, fs);
  const int32_t w = state.nWidth, h = state.nHeight;
  const DemosaicFn(*table)[2] = fs.nAlgorithm == kKernel3x3   ? kDemosaic3x3
                                : fs.nAlgorithm == kKernel5x5 ? kDemosaic5x5
                                                              : nullptr;
  // Frames the kernels cannot take (odd width, narrower than 10, lower than 4) stay grey.
  if (table && fs.nPattern >= 0 && fs.nPattern <= 3 && DemosaicSizeOk(w, h)) {
    DemosaicFn first = table[fs.nPattern][0], second = table[fs.nPattern][1];
    if (first && second) {
      const int tail = DemosaicTail(w);
      first(state, dst, plane, 0, w, h, tail);
      second(state, dst, plane, 1, w, h, tail);
    }
  }
  if (fs.bOnePush == 1) OnePushStep(state, fs, dst);
}

size_t ConvertFrame(ConverterState& state, const uint8_t* src, size_t srcBytes, uint8_t* dst,
                    size_t dstBytes) {
  const FrameSettings fs = ReadSettings(state);
  if (fs.bOnePush && !fs.bConvert) PostOnePushNotices(state, 1000, 1000, 1000);

  const int32_t w = state.nWidth, h = state.nHeight, kind = state.nInputKind;
  if (kind < kY411 || kind > kRGB24 || !FrameSizeOk(w, h)) return 0;
  const size_t frameBytes = size_t(OutputFrameBytes(w, h));
  if (!dst || dstBytes < frameBytes || (!src && srcBytes)) return 0;
  if ((kind == kY800 || kind == kY160) && state.nScratchBytes < size_t(w) * size_t(h)) return 0;

  switch (kind) {
    case kY411: return ConvertY411(state, fs, src, srcBytes, dst);
    case kY422: return ConvertY422(state, fs, src, srcBytes, dst);
    case kY444: return ConvertY444(state, fs, src, srcBytes, dst);
    case kY800: return ConvertY800(state, fs, src, srcBytes, dst);
    case kY160: return ConvertY160(state, fs, src, srcBytes, dst);
    default: {  // RGB24 is passed on unchanged; rows a short sample does not hold are black
      const size_t whole = size_t(WholeRows(kRGB24, w, h, srcBytes));
      const size_t n =
          std::min(srcBytes, whole == size_t(h) ? frameBytes : whole * size_t(DestStride(w)));
      if (n) std::memcpy(dst, src, n);
      std::memset(dst + n, 0, frameBytes - n);
      return frameBytes;
    }
  }
}

}  // namespace tarvik
