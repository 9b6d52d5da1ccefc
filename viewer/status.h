// The status bar's texts and the window's geometry: what the viewer shows, apart from windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

struct StatusInfo {
  std::string device;  // empty: no camera
  std::string format;  // "Y800"; empty: not streaming
  int32_t width = 0, height = 0;
  double fps = -1;           // measured; negative until measured
  int64_t frames = -1;       // frames shown since the stream started; negative when not streaming
  int64_t dropped = -1;      // frames the camera dropped; negative when it does not count them
  int64_t recorded = -1;     // frames recorded so far; negative when not recording
  std::string whiteBalance;  // the last one-push result (OnePushText)
  std::string note;          // what the viewer did last ("saved ...")
  std::string pixel;         // the pixel under the cursor (PixelText); empty elsewhere
};

// The parts, left to right: device, kind and size, frame rate, frames and dropped frames,
// recording, white balance, note, the pixel under the cursor.
std::vector<std::string> StatusParts(const StatusInfo& info);

// Frames per second from a count over an interval (0 for an empty interval).
double MeasuredRate(int64_t frames, uint32_t elapsedMs);

// The frame rate over the last few seconds, from the frame count read now and then: steady
// where a count over half a second jumps by a frame (14 and 16 at 15 fps).
class RateMeter {
 public:
  static constexpr uint32_t kSpanMs = 3000;
  void Reset() { m_readings.clear(); }
  // A reading: frames counted so far at a time in ms (a wrapping tick counter is fine).
  void Add(uint32_t ms, int64_t frames);
  // Frames per second over the readings kept; negative until two readings span some time.
  double Rate() const;

 private:
  struct Reading {
    uint32_t ms;
    int64_t frames;
  };
  std::vector<Reading> m_readings;
};

// The status bar's parts, from the width each text needs (its pixels and some margin) and the
// bar's width: right edges as SB_SETPARTS takes them, the last -1 (to the end). A part gets the
// width its text needs; when they do not all fit, the most telling ones are kept, what the user
// points at and just did first (the pixel, the note, then white balance, recording, format,
// rate, frames, the device), and the others get no width.
std::vector<int32_t> StatusPartEdges(const std::vector<int32_t>& needed, int32_t barWidth);

// The text of an error code: what the failing module said of it (its COM error description),
// else the system's text where it has one, else DirectShow's unless that is a bare
// "Error: 0x..." (as where its texts are not there), with the code after it ("The parameter is
// incorrect (0x80070057)"); "error 0x80070057" when none says more.
std::string ErrorCodeText(uint32_t code, const std::string& systemText,
                          const std::string& directShowText, const std::string& ownText = "");

// "white balance R 1.28 G 1.00 B 0.80", gains in hundredths.
std::string OnePushText(int32_t red, int32_t green, int32_t blue);

struct Rect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// The video's place in an area: as large as fits with its own proportions, centred.
Rect FitVideo(int32_t areaWidth, int32_t areaHeight, int32_t videoWidth, int32_t videoHeight);

// The client size that shows the video at its own size below `controlsHeight` and above
// `statusHeight`, no narrower than minWidth (the controls' width) and, keeping its
// proportions, no larger than maxWidth x maxHeight (the screen's work area).
struct Size {
  int32_t width = 0, height = 0;
};
Size ClientSizeFor(int32_t videoWidth, int32_t videoHeight, int32_t controlsHeight,
                   int32_t statusHeight, int32_t minWidth, int32_t maxWidth, int32_t maxHeight);

// Controls laid out left to right in rows, a new row where the next would pass the width.
struct Flow {
  std::vector<Rect> places;  // one per item
  int32_t height = 0;        // of all rows, with the gap above the first and below the last
};
Flow FlowLayout(const std::vector<int32_t>& widths, int32_t areaWidth, int32_t rowHeight,
                int32_t gap);

}  // namespace viewer
