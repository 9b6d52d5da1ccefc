/*
 * Converts camera frames to colour arrays of 8 or 16 bits per channel for Python. ConvertOnce
 * checks its arguments, then sends depth 8 through RunFrame on a converter kept per thread and
 * depth 16 through ConvertDeep, which calls the 16-bit kernels directly. A Converter owns its
 * settings and state: setters push changes into the state with Apply, and Convert runs RunFrame
 * under m_lock. The pixel work runs with the GIL released, and its errors are raised once the GIL
 * is held again.
 */
#include "convert.h"

#include <algorithm>
#include <string>
#include <vector>

#include "demosaic.h"
#include "frames.h"
#include "white_balance.h"
#include "worker_pool.h"

namespace tarvik_python {

namespace {

// 0 as the machine's cores, counted once: the system's count costs microseconds per call.
int32_t ThreadsFor(int32_t threads) {
  // The cap applies to the machine's own count only; a number the caller gives is returned
  // unchanged.
  static const int32_t kMachine = std::min(tarvik::MachineThreads(), tarvik::kMaxThreads);
  return threads ? threads : kMachine;
}

// Converts one frame on `state` with the GIL released; `lock` (may be null) is held meanwhile.
// Throws ValueError with the core's reason when it refuses the frame.
void RunFrame(tarvik::ConverterState& state, std::mutex* lock, const ConvertSettings& s,
              const tarvik::Settings* apply, const SourceFrame& source,
              const DestinationFrame& destination) {
  // Checked before the state is touched, since writing the output over the source would spoil rows
  // still to be read.
  if (destination.Overlaps(source)) throw py::value_error("out overlaps the frame");
  tarvik::FrameResult result;
  bool sized = true;
  {
    py::gil_scoped_release release;
    // The mutex is taken after the GIL is released, so a thread waiting for it does not stall the
    // interpreter. Destruction runs in reverse, so the mutex is free again before this thread
    // waits for the GIL.
    std::unique_lock<std::mutex> held;
    if (lock) held = std::unique_lock<std::mutex>(*lock);
    // Has to outlive ConvertFrame, because the frame's rows may lie in it.
    std::vector<uint8_t> storage;
    tarvik::FrameBuffers frame = source.Rows(storage);
    destination.Fill(frame);
    state.SetInputKind(s.kind);
    sized = state.SetFrameSize(source.Width(), source.Height());
    state.SetThreads(ThreadsFor(s.threads), &tarvik::ThreadBudget::Machine());
    // The per-thread converter may still hold the settings of an earlier call, so ConvertOnce
    // passes its own each time. A Converter passes null, as its setters have already applied them.
    if (apply) state.ApplySettings(*apply);
    if (sized) result = state.ConvertFrame(frame);
    // The swap works in place on the finished pixels, so it is skipped when the frame was refused
    // and nothing new was written.
    if (sized && result.refusal == tarvik::FrameRefusal::kNone && s.rgb) destination.SwapRedBlue();
  }
  if (!sized) throw py::value_error("no memory for a frame of this size");
  if (result.refusal != tarvik::FrameRefusal::kNone)
    throw py::value_error(tarvik::FrameRefusalText(result.refusal));
}

// convert()'s converter: one per thread that converts, kept for its workers and plane.
tarvik::ConverterState& ThreadConverter() {
  // One state per thread means no two calls share it, which is why ConvertOnce passes no mutex to
  // RunFrame.
  thread_local std::unique_ptr<tarvik::ConverterState> state;
  if (!state) state.reset(new tarvik::ConverterState());
  return *state;
}

// depth=16: a Y160 mosaic demosaiced at its data bits into (h, w, 3) native uint16 pixels in
// the mosaic's scale (the core's 16-bit kernels; one thread).
py::array ConvertDeep(const ConvertSettings& s, const SourceFrame& source, const py::handle& out) {
  if (s.kind != tarvik::kY160 || s.pattern == kNoBayer)
    throw py::value_error("depth=16 demosaics a Y160 mosaic: give kind \"Y160\" and bayer=");
  const int32_t w = source.Width(), h = source.Height();
  py::array array;
  if (out.is_none()) {
    array = py::array_t<uint16_t>({py::ssize_t(h), py::ssize_t(w), py::ssize_t(3)});
  } else {
    // Another dtype is refused and not converted, because the pixels would then go into a
    // temporary copy and the caller's array would stay as it was.
    if (!py::isinstance<py::array_t<uint16_t>>(out))
      throw py::type_error("out of depth=16 is a native uint16 array");
    array = py::reinterpret_borrow<py::array>(out);
    if (array.ndim() != 3 || array.shape(0) != h || array.shape(1) != w || array.shape(2) != 3)
      throw py::value_error("out of depth=16 must have shape (" + std::to_string(h) + ", " +
                            std::to_string(w) + ", 3)");
    if (!array.writeable()) throw py::value_error("out is read-only");
    // Channels must be 2 bytes apart and pixels 6, while rows may have gaps or run upwards: at
    // width 640 the row stride needs a magnitude of at least 3840. Strides of an axis of length 1
    // are not tested, as nothing steps along it.
    if (array.strides(2) != 2 || (w > 1 && array.strides(1) != 6) ||
        (h > 1 && (array.strides(0) % 2 || std::abs(array.strides(0)) < 6 * ptrdiff_t(w))))
      throw py::value_error("out's pixels must lie packed in rows apart (strides (..., 6, 2))");
  }
  uint16_t* top = static_cast<uint16_t*>(array.mutable_data());
  // Counted in uint16 elements, hence the half. A single row uses 3 * w because its stride was not
  // checked above.
  const ptrdiff_t step = h > 1 ? array.strides(0) / 2 : 3 * ptrdiff_t(w);
  // With a negative step the last row lies lowest, so both ends are worked out: w = 4, h = 3 and
  // step = -12 give begin = top - 24 and end = top + 12.
  const uint16_t* end = top + std::max<ptrdiff_t>(0, step * (h - 1)) + 3 * ptrdiff_t(w);
  const uint16_t* begin = top + std::min<ptrdiff_t>(0, step * (h - 1));
  // The full extents are compared, so a frame lying in the gaps between out's rows is refused too.
  if (reinterpret_cast<const uint8_t*>(begin) < source.Highest() &&
      source.Lowest() < reinterpret_cast<const uint8_t*>(end))
    throw py::value_error("out overlaps the frame");
  bool done;
  {
    py::gil_scoped_release release;
    std::vector<uint8_t> storage;
    const tarvik::FrameBuffers rows = source.Rows(storage);
    // Holds the samples in native byte order, with rows packed w apart whatever the source stride:
    // the bytes 0x12, 0x34 become 0x1234.
    std::vector<uint16_t> plane(size_t(w) * size_t(h));
    for (int32_t r = 0; r < h; ++r) {
      const uint8_t* row = rows.src + r * rows.srcStride;  // big-endian samples
      for (int32_t x = 0; x < w; ++x)
        plane[size_t(r) * w + x] = uint16_t(row[2 * x] << 8 | row[2 * x + 1]);
    }
    const tarvik::GainFactors gains =
        tarvik::FactorsFromSettings(s.gains[0], s.gains[1], s.gains[2]);
    done = tarvik::DemosaicFrame16(gains, tarvik::PlaneRows16{plane.data(), w},
                                   tarvik::PixelRows16{top, step}, w, h, s.dataBits, s.pattern,
                                   s.kernel);
    // Exchanges the outer channels in place and leaves green, at index 1, where it is.
    if (done && s.rgb) {
      for (int32_t r = 0; r < h; ++r) {
        uint16_t* p = top + r * step;
        for (int32_t x = 0; x < w; ++x, p += 3) std::swap(p[0], p[2]);
      }
    }
  }
  if (!done) throw py::value_error("the 16-bit kernels refused the frame");
  return array;
}

}  // namespace

py::array ConvertOnce(const py::handle& frame, const std::string& kind, const py::handle& bayer,
                      const std::string& kernel, const py::handle& gains, int32_t dataBits,
                      int32_t threads, const py::handle& out, const std::string& order,
                      int32_t depth, const py::handle& width, const py::handle& height) {
  const ConvertSettings s = SettingsOf(kind, bayer, kernel, gains, dataBits, threads, order);
  if (depth != 8 && depth != 16)
    throw py::value_error("depth is 8 or 16 bits per channel, not " + std::to_string(depth));
  // The settings come first because the kind decides how the frame is read, and the demosaic check
  // follows because the size may be known only from the frame.
  const SourceFrame source(frame, s.kind, width, height);
  CheckDemosaicSize(s, source.Width(), source.Height());
  // Branches off before DestinationFrame is built, since ConvertDeep checks out by its own uint16
  // rules.
  if (depth == 16) return ConvertDeep(s, source, out);
  const DestinationFrame destination(out, source.Width(), source.Height());
  const tarvik::Settings core = CoreSettings(s);
  RunFrame(ThreadConverter(), nullptr, s, &core, source, destination);
  return destination.Array();
}

Converter::Converter(const std::string& kind, int32_t width, int32_t height,
                     const py::handle& bayer, const std::string& kernel, const py::handle& gains,
                     int32_t dataBits, int32_t threads, const std::string& order)
    : m_settings(SettingsOf(kind, bayer, kernel, gains, dataBits, threads, order)),
      m_width(width),
      m_height(height),
      m_state(nullptr, this) {
  // The settings were parsed in the initialiser list, so a bad kind or kernel is reported before a
  // bad size.
  if (!tarvik::FrameSizeOk(width, height))
    throw py::value_error("frame size " + std::to_string(width) + "x" + std::to_string(height) +
                          " is outside 1.." + std::to_string(tarvik::kMaxDimension) +
                          " each or more than " + std::to_string(tarvik::kMaxPixels) + " pixels");
  CheckDemosaicSize(m_settings, width, height);
  Apply();
}

void Converter::Apply() {
  tarvik::Settings core = CoreSettings(m_settings);
  m_state.ApplySettings(core);
}

py::array Converter::Convert(const py::handle& frame, const py::handle& out) {
  const SourceFrame source(frame, m_settings.kind, py::int_(m_width), py::int_(m_height));
  const DestinationFrame destination(out, m_width, m_height);
  const ConvertSettings s = m_settings;  // setters may run while the frame converts
  RunFrame(m_state, &m_lock, s, nullptr, source, destination);
  return destination.Array();
}

// Asks the core for a white balance, then converts frames until OnePushFinished has left a notice,
// and returns the new gains. The pictures themselves are not kept: each one overwrites the same
// scratch array.
py::tuple Converter::OnePush(const py::iterable& frames) {
  if (m_settings.pattern == kNoBayer)
    throw py::value_error("one_push balances the colours of a Bayer frame: set bayer first");
  {
    std::lock_guard<std::mutex> lock(m_noticeLock);
    // A notice left from an earlier run would otherwise end this one after its first frame with
    // the old gains.
    m_notice.reset();
  }
  // A balance that does not finish leaves the gains as they were.
  const tarvik::Settings before = m_state.ReadSettings();
  tarvik::Settings core = before;
  core.bOnePush = 1;
  m_state.ApplySettings(core);
  py::array out =
      py::array_t<uint8_t>({py::ssize_t(m_height), py::ssize_t(m_width), py::ssize_t(3)});
  int64_t converted = 0;
  try {
    for (const py::handle frame : frames) {
      Convert(frame, out);
      ++converted;
      // Taken only after Convert has returned; held across it, the lock would block a notice that
      // arrives during the conversion.
      std::lock_guard<std::mutex> lock(m_noticeLock);
      if (m_notice) {
        // Stored in m_settings as well, or the next setter's Apply would bring back the gains from
        // before the balance.
        std::copy(m_notice->begin(), m_notice->end(), m_settings.gains);
        return GainsObject(m_settings.gains);
      }
    }
  } catch (...) {
    // Reached when the iterable raises or a frame is refused; the earlier settings go back in
    // before the error travels on.
    m_state.ApplySettings(before);
    throw;
  }
  // The frames ran out without a notice. An empty iterable ends here too and reports 0 frames.
  m_state.ApplySettings(before);
  throw py::value_error("the white balance was not done after " + std::to_string(converted) +
                        " frames: it needs more of them");
}

// Only records the gains, in the red, green, blue order of m_settings.gains, and leaves it to
// OnePush to store them.
void Converter::OnePushFinished(tarvik::WindowHandle, int32_t, int32_t red, int32_t green,
                                int32_t blue) {
  std::lock_guard<std::mutex> lock(m_noticeLock);
  m_notice = std::array<int32_t, 3>{red, green, blue};
}

void Converter::SetBayer(const py::handle& bayer) {
  const int32_t pattern = PatternOf(bayer);
  // The checks run on a copy, so a rejected pattern leaves both m_settings and the core unchanged.
  ConvertSettings s = m_settings;
  s.pattern = pattern;
  if (pattern != kNoBayer && s.kind != tarvik::kY800 && s.kind != tarvik::kY160)
    throw py::value_error(std::string("bayer applies to Y800 and Y160 frames, not ") +
                          tarvik::KindName(s.kind));
  CheckDemosaicSize(s, m_width, m_height);
  m_settings.pattern = pattern;
  Apply();
}

void Converter::SetKernel(const std::string& kernel) {
  m_settings.kernel = KernelOf(kernel);
  Apply();
}

py::tuple Converter::Gains() const {
  // Read from the core and not from m_settings, so the result is what the converter holds at this
  // moment.
  const tarvik::Settings core = m_state.ReadSettings();
  const int32_t gains[3] = {core.nRGain, core.nGGain, core.nBGain};
  return GainsObject(gains);
}

void Converter::SetGains(const py::handle& gains) {
  // Parsed into a local array first, so that gains rejected halfway cannot leave m_settings partly
  // changed.
  int32_t hundredths[3];
  GainsOf(gains, hundredths);
  std::copy(hundredths, hundredths + 3, m_settings.gains);
  Apply();
}

void Converter::SetDataBits(int32_t bits) {
  m_settings.dataBits = DataBitsOf(bits);
  Apply();
}

}  // namespace tarvik_python
