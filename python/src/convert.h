// tarvik.convert() and tarvik.Converter: one frame through the core with the GIL released.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

#include "converter.h"
#include "convert_settings.h"

namespace tarvik_python {

namespace py = pybind11;

// convert(frame, kind, *, bayer, kernel, gains, data_bits, threads, out, order, depth, width,
// height).
py::array ConvertOnce(const py::handle& frame, const std::string& kind, const py::handle& bayer,
                      const std::string& kernel, const py::handle& gains, int32_t dataBits,
                      int32_t threads, const py::handle& out, const std::string& order,
                      int32_t depth, const py::handle& width, const py::handle& height);

// A converter for a stream of frames of one kind and size: its threads and settings stay
// between frames. Frames of one converter are converted one at a time.
class Converter final : public tarvik::NoticeSink {
 public:
  Converter(const std::string& kind, int32_t width, int32_t height, const py::handle& bayer,
            const std::string& kernel, const py::handle& gains, int32_t dataBits, int32_t threads,
            const std::string& order);

  py::array Convert(const py::handle& frame, const py::handle& out);
  // Balances white over `frames` (an iterable of frames), converting them until the balance
  // is done; returns the gains, which the converter keeps.
  py::tuple OnePush(const py::iterable& frames);

  std::string Kind() const { return tarvik::KindName(m_settings.kind); }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  py::object Bayer() const { return PatternObject(m_settings.pattern); }
  void SetBayer(const py::handle& bayer);
  std::string Kernel() const { return KernelText(m_settings.kernel); }
  void SetKernel(const std::string& kernel);
  py::tuple Gains() const;
  void SetGains(const py::handle& gains);
  int32_t DataBits() const { return m_settings.dataBits; }
  void SetDataBits(int32_t bits);
  int32_t Threads() const { return m_settings.threads; }
  void SetThreads(int32_t threads) { m_settings.threads = ThreadsOf(threads); }
  std::string Order() const { return m_settings.rgb ? "rgb" : "bgr"; }
  void SetOrder(const std::string& order) { m_settings.rgb = RgbOrderOf(order); }

  void OnePushFinished(tarvik::WindowHandle, int32_t, int32_t red, int32_t green,
                       int32_t blue) override;

 private:
  // The core's settings from ours, keeping the gains a one-push wrote back.
  void Apply();

  ConvertSettings m_settings;  // Python's side, under the GIL
  int32_t m_width, m_height;
  std::mutex m_lock;  // one frame at a time
  tarvik::ConverterState m_state;
  std::mutex m_noticeLock;
  std::optional<std::array<int32_t, 3>> m_notice;  // the gains a finished one-push told
};

}  // namespace tarvik_python
