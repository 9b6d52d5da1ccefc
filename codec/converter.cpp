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
int32_t WholeRows(int64_t rowBytes, ptrdiff_t stride, int32_t height, size_t srcBytes) {
  if (rowBytes <= 0 || int64_t(srcBytes) < rowBytes) return 0;
  return int32_t(std::min<int64_t>(height, 1 + (int64_t(srcBytes) - rowBytes) / stride));
}

// The frame being converted, as the per-kind routines see it.
struct Frame {
  int32_t w, h;
  PlaneRows src;     // top-down source rows
  int32_t whole;     // source rows wholly inside the sample; the others are black
  PixelRows out;     // the output row of each source row
  uint8_t* scratch;  // w*h bytes, rows w apart
};

// Source rows to output rows; output rows of missing source rows are black.
template <typename RowFn>
void ConvertRows(const Frame& f, RowFn convertRow) {
  for (int32_t r = 0; r < f.h; ++r) {
    if (r < f.whole)
      convertRow(f.src[r], f.out[r], r);
    else
      std::memset(f.out[r], 0, size_t(3 * f.w));
  }
}

// The packed YUV kinds and grey: one row function call per source row.
void ConvertColourFrame(const Frame& f, YuvRowFn row) {
  ConvertRows(f, [&](const uint8_t* s, uint8_t* d, int32_t) { row(s, d, f.w); });
}

// The routines below return the plane a Bayer pass would demosaic.
PlaneRows ConvertY800(const Frame& f, const FrameSettings& fs) {
  ConvertColourFrame(f, PickY800Row());
  if (!fs.bConvert || f.whole == f.h) return f.src;
  // A short frame is demosaiced from a copy with the missing rows black, so the kernels
  // never read past the sample.
  for (int32_t r = 0; r < f.h; ++r) {
    uint8_t* row = f.scratch + size_t(r) * size_t(f.w);
    if (r < f.whole)
      std::memcpy(row, f.src[r], size_t(f.w));
    else
      std::memset(row, 0, size_t(f.w));
  }
  return PlaneRows{f.scratch, f.w};
}

PlaneRows ConvertY160(Frame f, const FrameSettings& fs) {
  const int32_t w = f.w, h = f.h;
  uint8_t* scratch = f.scratch;
  // Samples of data bits we cannot read count as missing: the frame comes out black, and so
  // does the plane a Bayer pass demosaics.
  const bool readable = DataBitsReadable(fs.nDataBits);
  if (!readable) f.whole = 0;
  if (fs.nDataBits == 16) {
    Y160Row16Fn row = PickY160Row16();
    ConvertRows(f, [&](const uint8_t* s, uint8_t* d, int32_t r) {
      row(s, d, scratch + size_t(r) * size_t(w), w);
    });
  } else {
    const int shift = readable ? fs.nDataBits - 8 : 0;  // unused when nothing is readable
    Y160RowFn row = PickY160Row();
    ConvertRows(f, [&](const uint8_t* s, uint8_t* d, int32_t r) {
      row(s, d, scratch + size_t(r) * size_t(w), w, shift);
    });
  }
  // Rows missing from a short frame are black in the scratch plane too.
  const size_t whole = size_t(f.whole) * size_t(w);
  std::memset(scratch + whole, 0, size_t(w) * size_t(h) - whole);
  return PlaneRows{scratch, w};
}

// RGB24 rows are passed on unchanged.
void CopyRgb24(const Frame& f) {
  ConvertRows(f,
              [&](const uint8_t* s, uint8_t* d, int32_t) { std::memcpy(d, s, size_t(3 * f.w)); });
}

// |stride| when rows that far apart, height of them, stay addressable; -1 otherwise.
int64_t RowSpacing(ptrdiff_t stride, int32_t height, int64_t rowBytes) {
  if (stride == PTRDIFF_MIN) return -1;
  const int64_t a = stride < 0 ? -int64_t(stride) : int64_t(stride);
  if (a < rowBytes) return -1;
  if (height > 1 && a > (int64_t(PTRDIFF_MAX) - rowBytes) / (height - 1)) return -1;
  return a;
}

// The output row of each source row: camera kinds arrive top-down and leave bottom-up for a
// positive stride; RGB24 keeps its row order then.
PixelRows OutputRows(int32_t kind, int32_t height, uint8_t* dst, ptrdiff_t dstStride) {
  const ptrdiff_t a = dstStride < 0 ? -dstStride : dstStride;
  const bool reversed = (kind != kRGB24) == (dstStride > 0);
  return reversed ? PixelRows{dst + ptrdiff_t(height - 1) * a, -a} : PixelRows{dst, a};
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

const char* FrameRefusalText(FrameRefusal refusal) {
  switch (refusal) {
    case FrameRefusal::kNone:
      return "converted";
    case FrameRefusal::kUnknownKind:
      return "no input kind is set";
    case FrameRefusal::kFrameSize:
      return "no acceptable frame size is set";
    case FrameRefusal::kNoBuffer:
      return "the source or the destination buffer is missing";
    case FrameRefusal::kSourceStride:
      return "the source row stride is smaller than one row or too large";
    case FrameRefusal::kDestStride:
      return "the destination row stride is smaller than one row of 3 bytes per pixel or too large";
    case FrameRefusal::kDestTooSmall:
      return "the destination buffer is too small for the frame";
  }
  return "unknown refusal";
}

int64_t DestinationBytes(int32_t width, int32_t height, ptrdiff_t dstStride) {
  if (!FrameSizeOk(width, height)) return -1;
  const int64_t spacing = RowSpacing(dstStride, height, 3 * int64_t(width));
  return spacing < 0 ? -1 : spacing * (height - 1) + 3 * int64_t(width);
}

FrameRefusal CheckFrameLayout(int32_t kind, int32_t width, int32_t height, ptrdiff_t srcStride,
                              ptrdiff_t dstStride) {
  if (kind < kY411 || kind > kRGB24) return FrameRefusal::kUnknownKind;
  if (!FrameSizeOk(width, height)) return FrameRefusal::kFrameSize;
  if (srcStride <= 0 || RowSpacing(srcStride, height, SourceRowBytes(kind, width)) < 0)
    return FrameRefusal::kSourceStride;
  if (DestinationBytes(width, height, dstStride) < 0) return FrameRefusal::kDestStride;
  return FrameRefusal::kNone;
}

FrameResult ConverterState::ConvertFrame(const FrameBuffers& b) {
  const FrameSettings fs = ConverterInternals::Snapshot(*this);
  if (fs.bOnePush && !fs.bConvert) ConverterInternals::PostOnePushNotices(*this, 1000, 1000, 1000);

  const int32_t w = nWidth, h = nHeight, kind = nInputKind;
  FrameRefusal refusal = CheckFrameLayout(kind, w, h, b.srcStride, b.dstStride);
  if (refusal == FrameRefusal::kNone && nScratchBytes < size_t(w) * size_t(h))
    refusal = FrameRefusal::kFrameSize;
  const int64_t dstNeeds = DestinationBytes(w, h, b.dstStride);
  if (refusal == FrameRefusal::kNone && (!b.dst || (!b.src && b.srcBytes)))
    refusal = FrameRefusal::kNoBuffer;
  if (refusal == FrameRefusal::kNone && b.dstBytes < uint64_t(dstNeeds))
    refusal = FrameRefusal::kDestTooSmall;
  if (refusal != FrameRefusal::kNone) return FrameResult{0, refusal};

  const Frame f{w,
                h,
                PlaneRows{b.src, b.srcStride},
                WholeRows(SourceRowBytes(kind, w), b.srcStride, h, b.srcBytes),
                OutputRows(kind, h, b.dst, b.dstStride),
                pScratch.get()};
  PlaneRows plane{nullptr, 0};
  switch (kind) {
    case kY411:
      ConvertColourFrame(f, PickY411Row());
      break;
    case kY422:
      ConvertColourFrame(f, PickY422Row());
      break;
    case kY444:
      ConvertColourFrame(f, PickY444Row());
      break;
    case kY800:
      plane = ConvertY800(f, fs);
      break;
    case kY160:
      plane = ConvertY160(f, fs);
      break;
    default:
      CopyRgb24(f);
      break;
  }
  if (plane.first && fs.bConvert) ConverterInternals::ProcessBayer(*this, fs, plane, f.out);
  return FrameResult{size_t(dstNeeds), FrameRefusal::kNone};
}

size_t ConverterState::ConvertFrame(const uint8_t* src, size_t srcBytes, uint8_t* dst,
                                    size_t dstBytes) {
  // The filter's buffers hold whole padded rows, the last one included.
  const bool whole =
      FrameSizeOk(nWidth, nHeight) && dstBytes >= uint64_t(OutputFrameBytes(nWidth, nHeight));
  const FrameBuffers frame{src,
                           srcBytes,
                           ptrdiff_t(SourceRowStride(nInputKind, nWidth)),
                           dst,
                           whole ? dstBytes : 0,
                           ptrdiff_t(DestStride(nWidth))};
  return ConvertFrame(frame).bytes ? size_t(OutputFrameBytes(nWidth, nHeight)) : 0;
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
                                      PlaneRows plane, PixelRows out) {
  const int32_t w = state.nWidth, h = state.nHeight;
  GainFactors factors = FactorsFromSettings(fs.nRGain, fs.nGGain, fs.nBGain);
  // Frames the kernels cannot take (odd width, narrower than 10, lower than 4) stay grey.
  DemosaicFrame(factors, plane, out, w, h, fs.nPattern, fs.nAlgorithm);
  if (fs.bOnePush == 1) OnePushStep(state, fs, factors, SumColours(ReadOnly(out), w, 0, h));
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
                                     GainFactors& factors, const ColourSums& sums) {
  const int64_t pixels = int64_t(state.nWidth) * state.nHeight;
  if (pixels <= 0) return;  // nothing to measure: the request stays pending
  const ColourAverages average = AverageColours(sums, pixels);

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
