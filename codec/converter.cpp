#include "converter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "converter_internal.h"
#include "demosaic.h"
#include "stream_copy.h"
#include "white_balance.h"
#include "worker_pool.h"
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

// What every row band of one frame does, decided on the converting thread before any band
// runs: the row pass converts source rows into output rows (and the plane a demosaic reads),
// the Bayer pass demosaics them and sums them for the one-push step.
struct FrameWork {
  int32_t kind = kInputNone, w = 0, h = 0;
  PlaneRows src{nullptr, 0};   // top-down source rows
  int32_t whole = 0;           // source rows wholly inside the sample; the others are black
  PixelRows out{nullptr, 0};   // the output row of each source row
  uint8_t* scratch = nullptr;  // w*h bytes, rows w apart
  // Non-null: output rows are made a stretch at a time in a small buffer and copied out past
  // the cache with this (large frames).
  StreamCopy stream{nullptr, nullptr};

  // Row pass.
  YuvRowFn row = nullptr;  // the YUV kinds and grey
  Y160RowFn y160 = nullptr;
  Y160Row16Fn y160Row16 = nullptr;  // the 16-bit data bits setting
  int shift = 0;                    // Y160 data bits - 8
  bool writeRows = true;            // false when the demosaic overwrites every output pixel
  bool planeRows = false;           // the row pass writes the plane into the scratch rows

  // Bayer pass.
  bool demosaic = false;
  PlaneRows plane{nullptr, 0};
  GainFactors factors;
  int32_t pattern = 0, kernel = 0;
  bool measure = false;  // sums for the one-push step
};

FrameWork PlanFrame(int32_t kind, int32_t w, int32_t h, const FrameBuffers& b, uint8_t* scratch,
                    const FrameSettings& fs, bool stream) {
  FrameWork j;
  j.kind = kind;
  j.w = w;
  j.h = h;
  j.src = PlaneRows{b.src, b.srcStride};
  j.whole = WholeRows(SourceRowBytes(kind, w), b.srcStride, h, b.srcBytes);
  j.out = OutputRows(kind, h, b.dst, b.dstStride);
  j.scratch = scratch;
  if (stream) j.stream = PickStreamCopy();
  switch (kind) {
    case kY411:
      j.row = PickY411Row();
      break;
    case kY422:
      j.row = PickY422Row();
      break;
    case kY444:
      j.row = PickY444Row();
      break;
    case kY800:
      j.row = PickY800Row();
      break;
    case kY160:
      // Samples of data bits we cannot read count as missing: the frame comes out black, and
      // so does the plane a Bayer pass demosaics.
      if (!DataBitsReadable(fs.nDataBits)) j.whole = 0;
      if (fs.nDataBits == 16)
        j.y160Row16 = PickY160Row16();
      else
        j.y160 = PickY160Row();
      j.shift = j.whole ? fs.nDataBits - 8 : 0;
      j.planeRows = true;
      break;
    default:
      break;
  }
  if (!fs.bConvert || !IsMosaic(kind)) return j;

  j.factors = FactorsFromSettings(fs.nRGain, fs.nGGain, fs.nBGain);
  j.pattern = fs.nPattern;
  j.kernel = fs.nAlgorithm;
  // Frames the kernels cannot take (odd width, narrower than 10, lower than 4) stay grey.
  j.demosaic = DemosaicTakes(fs.nPattern, fs.nAlgorithm) && DemosaicSizeOk(w, h);
  j.measure = fs.bOnePush == 1;
  if (kind == kY800) {
    // The demosaic overwrites the grey frame. A short frame is demosaiced from a copy with the
    // missing rows black, so the kernels never read past the sample.
    j.writeRows = !j.demosaic;
    j.planeRows = j.whole < h;
  }
  j.plane = j.planeRows ? PlaneRows{scratch, w} : j.src;
  return j;
}

// Pixels [x, x + n) of source row r, a whole row present, into out (3 * n bytes) and, where
// the plane is built, into the row's scratch stretch.
void ConvertPixels(const FrameWork& j, int32_t r, int32_t x, int32_t n, uint8_t* out) {
  const uint8_t* src = j.src[r] + SourceRowBytes(j.kind, x);
  uint8_t* plane = j.scratch + size_t(r) * size_t(j.w) + x;
  if (j.y160Row16) {
    j.y160Row16(src, out, plane, n);
  } else if (j.y160) {
    j.y160(src, out, plane, n, j.shift);
  } else if (j.row) {
    if (j.writeRows) j.row(src, out, n);
    if (j.planeRows) std::memcpy(plane, src, size_t(n));
  } else {
    std::memcpy(out, src, size_t(3 * n));  // RGB24 rows are passed on unchanged
  }
}

// Pixels a streamed row is made in at a time: a multiple of every row function's group.
constexpr int32_t kStretch = 1024;

// Source rows [begin, end) into their output rows (black for missing rows) and, where the plane
// is built, into their scratch rows.
void RowPass(const FrameWork& j, int32_t begin, int32_t end) {
  if (!j.writeRows && !j.planeRows) return;  // the demosaic writes every pixel of the frame
  alignas(64) uint8_t stretch[3 * kStretch];
  for (int32_t r = begin; r < end; ++r) {
    uint8_t* out = j.out[r];
    if (r >= j.whole) {
      if (j.writeRows) std::memset(out, 0, size_t(3 * j.w));
      if (j.planeRows) std::memset(j.scratch + size_t(r) * size_t(j.w), 0, size_t(j.w));
    } else if (!j.stream.copy || !j.writeRows) {
      ConvertPixels(j, r, 0, j.w, out);
    } else if (!j.row && !j.y160 && !j.y160Row16) {
      j.stream.copy(out, j.src[r], size_t(3 * j.w));  // RGB24
    } else {
      for (int32_t x = 0; x < j.w; x += kStretch) {
        const int32_t n = std::min(kStretch, j.w - x);
        ConvertPixels(j, r, x, n, stretch);
        j.stream.copy(out + 3 * x, stretch, size_t(3 * n));
      }
    }
  }
}

// The demosaic of output rows [begin, end) and their sums when the one-push step needs them.
ColourSums BayerPass(const FrameWork& j, int32_t begin, int32_t end) {
  if (j.demosaic)
    DemosaicRows(j.factors, j.plane, j.out, j.w, j.h, j.pattern, j.kernel, begin, end);
  return j.measure ? SumColours(ReadOnly(j.out), j.w, begin, end) : ColourSums{};
}

// A pixel's work in a frame of the kind with these settings, about proportional to one thread's
// time; kYuvWork is the work of a pixel of the YUV kinds.
constexpr int32_t kYuvWork = 4;
int32_t WorkPerPixel(int32_t kind, const Settings& s) {
  const int32_t rows = kind == kY800 || kind == kRGB24 ? 1 : kind == kY160 ? 2 : kYuvWork;
  if (!s.bConvert || !IsMosaic(kind) || !DemosaicTakes(s.nPattern, s.nAlgorithm)) return rows;
  const int32_t demosaic = s.nAlgorithm == kKernel3x3 ? 4 : s.nAlgorithm == kKernel5x5 ? 7 : 28;
  return kind == kY800 ? demosaic : rows + demosaic;  // Y800's grey rows are not written then
}

// A few bands per thread, so that a thread slowed down by other work on the machine holds up
// less of the frame.
constexpr int32_t kBandsPerThread = 4;
constexpr int32_t kMaxBands = kBandsPerThread * kMaxThreads;

// The first row of band b of `bands` over h rows (band b ends where band b + 1 begins).
int32_t BandBegin(int32_t h, int32_t bands, int32_t b) { return int32_t(int64_t(h) * b / bands); }

// Calls band(i) for every i in [0, bands): on the calling thread alone, or with the workers
// the budget leaves free.
template <typename Band>
void RunBands(WorkerPool* workers, ThreadBudget* budget, int32_t bands, Band& band) {
  if (!workers || bands <= 1) {
    for (int32_t i = 0; i < bands; ++i) band(i);
    return;
  }
  const BudgetClaim claim(budget, std::min(workers->Workers(), bands - 1));
  workers->Run(bands, claim.Helpers(), band);
}

}  // namespace

Clock& DefaultClock() {
  static SteadyClock clock;
  return clock;
}

ConverterState::ConverterState(Clock* clockIn, NoticeSink* sinkIn)
    : clock(clockIn ? clockIn : &DefaultClock()), sink(sinkIn) {}

ConverterState::~ConverterState() = default;

bool ConverterState::SetThreads(int32_t threads, ThreadBudget* budget) {
  if (threads < 0 || threads > kMaxThreads) return false;
  if (threads == 0) threads = std::min(MachineThreads(), kMaxThreads);
  pBudget = budget;
  if (threads == Threads()) return true;
  pWorkers.reset();  // joins the workers before others start
  if (threads > 1) pWorkers.reset(new (std::nothrow) WorkerPool(threads - 1));
  if (pWorkers && pWorkers->Workers() == 0) pWorkers.reset();
  return true;
}

int32_t StreamingThreads(int32_t width, int32_t height) {
  if (int64_t(width) * height < kStreamingThreadsFrom) return 1;
  return std::min(kStreamingThreads, MachineThreads());
}

int32_t ConverterState::Threads() const { return 1 + (pWorkers ? pWorkers->Workers() : 0); }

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

  // Only the plain expansions (grey, RGB24) gain from stores past the cache: the other kinds
  // compute enough per byte that the cache's own fetching keeps up.
  const int32_t work = WorkPerPixel(kind, fs);
  const bool stream = work <= 2 && 3 * int64_t(w) * h >= nStreamOutputBytes;
  const FrameWork j = PlanFrame(kind, w, h, b, pScratch.get(), fs, stream);
  const int32_t bands = ConverterInternals::BandsFor(*this, work);
  ColourSums sums[kMaxBands];
  // A band streamed past the cache is fenced by the thread that wrote it, before it is handed
  // over.
  auto rows = [&](int32_t i) {
    RowPass(j, BandBegin(h, bands, i), BandBegin(h, bands, i + 1));
    if (j.stream.fence) j.stream.fence();
  };
  auto bayer = [&](int32_t i) {
    sums[i] = BayerPass(j, BandBegin(h, bands, i), BandBegin(h, bands, i + 1));
  };
  auto both = [&](int32_t i) {
    rows(i);
    bayer(i);
  };
  // A band's demosaic reads two rows beyond it: when the row pass writes the plane, every band
  // of it must be done first.
  if (j.planeRows) {
    RunBands(pWorkers.get(), pBudget, bands, rows);
    RunBands(pWorkers.get(), pBudget, bands, bayer);
  } else {
    RunBands(pWorkers.get(), pBudget, bands, both);
  }
  if (j.measure) {
    ColourSums total;
    for (int32_t i = 0; i < bands; ++i) total += sums[i];
    GainFactors factors = j.factors;
    ConverterInternals::OnePushStep(*this, fs, factors, total);
  }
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

int32_t ConverterInternals::Bands(const ConverterState& state) {
  return BandsFor(state, WorkPerPixel(state.nInputKind, Snapshot(state)));
}

int32_t ConverterInternals::BandsFor(const ConverterState& state, int32_t workPerPixel) {
  const int64_t work = int64_t(state.nWidth) * state.nHeight * workPerPixel / kYuvWork;
  const int32_t threads = state.Threads();
  if (threads <= 1 || work < state.nMinPixelsForThreads) return 1;
  const int64_t bands = std::min<int64_t>(
      {work / state.nMinBandPixels, state.nHeight, int64_t(threads) * kBandsPerThread});
  return int32_t(std::max<int64_t>(bands, 1));
}

void ConverterInternals::SetBandSizes(ConverterState& state, int64_t minPixels,
                                      int64_t bandPixels) {
  state.nMinPixelsForThreads = minPixels;
  state.nMinBandPixels = std::max<int64_t>(bandPixels, 1);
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
