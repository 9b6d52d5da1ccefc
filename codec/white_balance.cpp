#include "white_balance.h"

#include <algorithm>
#include <cstdlib>

namespace tarvik {
namespace {

int32_t SaturateInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t BoundFactor(int32_t g) { return std::clamp<int32_t>(g, 0, kMaxGainFactor); }

struct Notice {
  WindowHandle notifyWnd;
  int32_t tag;
  int32_t red, green, blue;
};

void Post(ConverterState& state, const Notice& n) {
  if (state.sink) state.sink->OnePushFinished(n.notifyWnd, n.tag, n.red, n.green, n.blue);
}

}  // namespace

int32_t FactorFromSetting(int32_t setting) {
  const int64_t t = int64_t(setting) * 1024;
  int64_t q = t / 100;
  if (t % 100 != 0 && t < 0) --q;  // round down, also below zero
  return SaturateInt32(q);
}

int32_t SettingFromFactor(int32_t factor) { return int32_t(int64_t(factor) * 100 / 1024); }

uint64_t PackGain(int32_t factor) {
  const uint64_t a = uint32_t(factor) & 0x3FF;
  const uint64_t c = uint32_t(factor) & 0xFC00;
  return (c << 48) | (a << 32) | (c << 16) | a;
}

void RefreshGains(ConverterState& state, const FrameSettings& fs) {
  state.nGGainFix = BoundFactor(FactorFromSetting(fs.nGGain));
  state.nRGainFix = BoundFactor(FactorFromSetting(fs.nRGain));
  state.nBGainFix = BoundFactor(FactorFromSetting(fs.nBGain));
  state.qwBGain = PackGain(state.nBGainFix);
  state.qwGGain = PackGain(state.nGGainFix);
  state.qwRGain = PackGain(state.nRGainFix);
}

void PostOnePushNotices(ConverterState& state, int32_t red, int32_t green, int32_t blue) {
  Notice n{};
  {
    std::lock_guard<std::mutex> lock(state.csSettings);
    n.notifyWnd = state.hNotifyWnd;
    n.tag = state.nNotifyTag;
  }
  n.red = red;
  n.green = green;
  n.blue = blue;
  Post(state, n);
}

void OnePushStep(ConverterState& state, const FrameSettings& fs, const uint8_t* frame) {
  const int32_t w = state.nWidth, h = state.nHeight;
  const int64_t n = int64_t(w) * h;
  if (n <= 0) return;  // nothing to measure: the request stays pending

  int64_t sumB = 0, sumG = 0, sumR = 0;
  const int64_t stride = DestStride(w);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = frame + y * stride;
    for (int32_t x = 0; x < w; ++x, p += 3) {
      sumB += p[0];
      sumG += p[1];
      sumR += p[2];
    }
  }
  const int64_t avgB = sumB / n, avgG = sumG / n, avgR = sumR / n;
  const int64_t dR = avgG - avgR, dB = avgG - avgB;

  int finishes = 0;
  Notice notice{};
  {
    std::lock_guard<std::mutex> lock(state.csSettings);
    state.llSumB = sumB;
    state.llSumG = sumG;
    state.llSumR = sumR;
    // A settings change during this frame restarted the request; its settings win.
    if (state.nSettingsVersion != fs.nVersion || state.bOnePush != 1) return;

    bool converged = false;
    if (std::llabs(dR) > 1 || std::llabs(dB) > 1) {
      if (dR > 1)
        state.nRGainFix += 20;
      else if (dR < -1)
        state.nRGainFix -= 20;
      if (dB > 1)
        state.nBGainFix += 20;
      else if (dB < -1)
        state.nBGainFix -= 20;
    } else if (avgB > avgG) {
      state.nBGainFix -= 10;
    } else if (avgR > avgG) {
      state.nRGainFix -= 10;
    } else {
      converged = true;
    }
    state.nBGain = SettingFromFactor(state.nBGainFix);
    state.nRGain = SettingFromFactor(state.nRGainFix);

    const bool timedOut = uint32_t(state.clock->TickMs() - state.dwSetTick) > kOnePushTimeoutMs;
    finishes = int(converged) + int(timedOut);
    if (finishes) {
      state.bOnePush = 0;
      state.nGGain = SettingFromFactor(state.nGGainFix);
      notice = Notice{state.hNotifyWnd, state.nNotifyTag, state.nRGain, state.nGGain,
                      state.nBGain};
    }
  }
  // A request that converges after its time-out is announced twice, with the same gains.
  for (int i = 0; i < finishes; ++i) Post(state, notice);
}

}  // namespace tarvik
