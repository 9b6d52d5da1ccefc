// Fuzzes ConvertFrame the way a capture graph drives it: a size, the settings, then a few
// frames whose sample and destination are exactly as large as the input says (so ASan sees
// every byte read or written outside them). Every frame is converted twice, once with the
// SIMD paths, split into row bands over a few threads and at times written past the cache, and
// once with the scalar reference on one thread; the two results must agree, and a refused frame
// must leave the destination untouched.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "converter.h"
#include "converter_internal.h"
#include "cpu.h"

namespace {

using namespace tarvik;

class StepClock final : public Clock {
 public:
  uint32_t now = 0;
  uint32_t TickMs() override { return now; }
};

class CountingSink final : public NoticeSink {
 public:
  int posts = 0;
  void OnePushFinished(WindowHandle, int32_t, int32_t, int32_t, int32_t) override { ++posts; }
};

int32_t PickDimension(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange<int>(0, 15) != 0) return in.ConsumeIntegralInRange<int32_t>(1, 80);
  static const int32_t kEdges[] = {0,  -1, INT32_MIN, INT32_MAX, 1,    2,    3,     4,
                                   7,  8,  9,         10,        11,   15,   16,    17,
                                   31, 33, 255,       257,       1023, 4097, 16384, 16385};
  return kEdges[in.ConsumeIntegralInRange<size_t>(0, sizeof kEdges / sizeof kEdges[0] - 1)];
}

int32_t PickGain(FuzzedDataProvider& in) {
  static const int32_t kGains[] = {100,  0,    -1,   -100,      1,         99,      101,     3199,
                                   3200, 3201, 3300, INT32_MAX, INT32_MIN, 2097151, -2097152};
  const size_t n = sizeof kGains / sizeof kGains[0];
  const size_t i = in.ConsumeIntegralInRange<size_t>(0, n);
  return i < n ? kGains[i] : in.ConsumeIntegral<int32_t>();
}

Settings PickSettings(FuzzedDataProvider& in) {
  Settings u;
  static const int32_t kBits[] = {10, 12, 14, 16, 8, 0, 11, -1};
  u.nDataBits = kBits[in.ConsumeIntegralInRange<size_t>(0, 7)];
  u.bConvert = in.ConsumeIntegralInRange<int32_t>(-1, 2);
  u.nPattern = in.ConsumeIntegralInRange<int32_t>(-1, 4);
  u.bOnePush = in.ConsumeIntegralInRange<int32_t>(-1, 2);
  u.nAlgorithm = in.ConsumeIntegralInRange<int32_t>(0, 3);
  u.nRGain = PickGain(in);
  u.nGGain = PickGain(in);
  u.nBGain = PickGain(in);
  u.nNotifyTag = in.ConsumeIntegral<int8_t>();
  if (in.ConsumeBool()) u.hNotifyWnd = reinterpret_cast<WindowHandle>(uintptr_t(0x1000));
  return u;
}

// A byte count near `frame`: none, a row short or over, exact, or anything up to twice it.
size_t PickBytes(FuzzedDataProvider& in, int64_t frame, int64_t row) {
  if (frame < 0) frame = 0;
  if (row < 0) row = 0;
  const int64_t kLimit = int64_t(1) << 22;
  int64_t n = 0;
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      n = 0;
      break;
    case 1:
      n = frame - 1;
      break;
    case 2:
      n = frame + 1;
      break;
    case 3:
      n = frame - row;
      break;
    case 4:
      n = frame - row + 1;
      break;
    case 5:
      n = frame + row;
      break;
    case 6:
      n = in.ConsumeIntegralInRange<int64_t>(0, 2 * frame + 8);
      break;
    default:
      n = frame;
      break;
  }
  if (n < 0) n = 0;
  return size_t(n > kLimit ? kLimit : n);
}

// An allocation of exactly n bytes (none for 0), so that any access outside is caught.
struct ExactBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  explicit ExactBuffer(size_t n) : bytes(n ? new uint8_t[n] : nullptr), size(n) {}
  uint8_t* data() { return bytes.get(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  StepClock clock[2];
  CountingSink sink[2];
  // [0] takes the fastest paths, [1] the scalar reference.
  ConverterState fast(&clock[0], &sink[0]), reference(&clock[1], &sink[1]);
  ConverterState* states[2] = {&fast, &reference};
  // One to three threads (from the input's length, so the seeds keep their meaning), bands as
  // small as a row, so that small frames meet every band boundary.
  if (!fast.SetThreads(1 + int32_t(size % 3))) std::abort();
  ConverterInternals::SetBandSizes(fast, 0, 1);
  if (size / 3 % 2) ConverterInternals::SetStreamOutputBytes(fast, 0);  // past the cache

  const int frames = in.ConsumeIntegralInRange<int>(1, 4);
  for (int f = 0; f < frames && in.remaining_bytes() > 0; ++f) {
    if (f == 0 || in.ConsumeIntegralInRange<int>(0, 3) == 0) {
      const int32_t w = PickDimension(in), h = PickDimension(in);
      // Keep the frames small enough for many runs a second; bigger ones are refused anyway
      // or take the same code path.
      if (int64_t(w) * h > (int64_t(1) << 18) && FrameSizeOk(w, h)) return 0;
      const bool ok0 = fast.SetFrameSize(w, h), ok1 = reference.SetFrameSize(w, h);
      if (ok0 != ok1 || ok0 != FrameSizeOk(w, h)) std::abort();
    }
    if (f == 0 || in.ConsumeBool()) {
      const auto kind = InputKind(in.ConsumeIntegralInRange<int32_t>(-2, 6));
      fast.SetInputKind(kind);
      reference.SetInputKind(kind);
    }
    if (f == 0 || in.ConsumeBool()) {
      const Settings u = PickSettings(in);
      fast.ApplySettings(u);
      reference.ApplySettings(u);
    }
    const uint32_t tick = in.ConsumeIntegralInRange<uint32_t>(0, 3000);
    clock[0].now += tick;
    clock[1].now += tick;

    const int32_t kind = fast.InputKind(), w = fast.Width(), h = fast.Height();
    const int64_t inBytes = InputSize(kind, w, h);
    const int64_t inStride = SourceRowStride(kind, w);
    // The padded row layout can be longer than InputSize; take either as the frame.
    const int64_t srcFrame = in.ConsumeBool() ? inBytes : inStride * h;
    const size_t srcBytes = PickBytes(in, srcFrame, inStride);
    const size_t dstBytes = PickBytes(in, OutputFrameBytes(w, h), DestStride(w));

    ExactBuffer src(srcBytes);
    {
      const std::vector<uint8_t> fill = in.ConsumeBytes<uint8_t>(srcBytes);
      const uint8_t seed = fill.empty() ? 0x5A : fill.back();
      for (size_t i = 0; i < srcBytes; ++i)
        src.data()[i] = i < fill.size() ? fill[i] : uint8_t(seed + i * 37u + (i >> 7));
    }

    ExactBuffer dst[2] = {ExactBuffer(dstBytes), ExactBuffer(dstBytes)};
    size_t produced[2];
    for (int s = 0; s < 2; ++s) {
      if (dstBytes) std::memset(dst[s].data(), 0xC3, dstBytes);
      SetCpuFeatureMask(s == 0 ? AllCpuFeatures() : 0);
      produced[s] = states[s]->ConvertFrame(src.data(), srcBytes, dst[s].data(), dstBytes);
    }
    SetCpuFeatureMask(AllCpuFeatures());

    if (produced[0] != produced[1]) std::abort();
    if (produced[0] != 0) {
      if (int64_t(produced[0]) != OutputFrameBytes(w, h) || produced[0] > dstBytes) std::abort();
    } else {
      for (size_t i = 0; i < dstBytes; ++i) {
        if (dst[0].data()[i] != 0xC3) std::abort();  // a refused frame wrote something
      }
    }
    if (dstBytes && std::memcmp(dst[0].data(), dst[1].data(), dstBytes) != 0) std::abort();
    if (sink[0].posts != sink[1].posts) std::abort();
    const Settings a = fast.ReadSettings(), b = reference.ReadSettings();
    if (a.bOnePush != b.bOnePush || a.nRGain != b.nRGain || a.nGGain != b.nGGain ||
        a.nBGain != b.nBGain)
      std::abort();
  }
  return 0;
}
