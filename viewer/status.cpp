/*
 * Composes the status bar's texts and computes where the video, the window's edges and the
 * controls go. It is plain arithmetic on its arguments, with no window calls and no shared state.
 * ClientSizeFor builds on FitVideo, so both keep the video's proportions in the same way.
 */
#include "status.h"

#include <algorithm>
#include <cstdio>

namespace viewer {

// Parts are identified by position, so one with nothing to say is pushed as an empty string and
// not left out.
std::vector<std::string> StatusParts(const StatusInfo& info) {
  char text[128];
  std::vector<std::string> parts;
  parts.push_back(info.device.empty() ? "No camera" : info.device);
  if (info.format.empty()) {
    parts.push_back("");
  } else {
    std::snprintf(text, sizeof text, "%s %dx%d", info.format.c_str(), int(info.width),
                  int(info.height));
    parts.push_back(text);
  }
  if (info.fps < 0) {
    parts.push_back("-- fps");
  } else {
    std::snprintf(text, sizeof text, "%.1f fps", info.fps);
    parts.push_back(text);
  }
  parts.push_back(info.dropped < 0 ? "dropped: not counted"
                                   : "dropped " + std::to_string(info.dropped));
  parts.push_back(info.recorded < 0 ? ""
                                    : "recording: " + std::to_string(info.recorded) + " frames");
  parts.push_back(info.whiteBalance);
  parts.push_back(info.note);
  return parts;
}

double MeasuredRate(int64_t frames, uint32_t elapsedMs) {
  return elapsedMs == 0 ? 0 : double(frames) * 1000.0 / double(elapsedMs);
}

std::string OnePushText(int32_t red, int32_t green, int32_t blue) {
  char text[96];
  std::snprintf(text, sizeof text, "white balance R %.2f G %.2f B %.2f", red / 100.0, green / 100.0,
                blue / 100.0);
  return text;
}

// An 800x600 area with 1920x1080 video: 800 * 1080 is less than 600 * 1920, so the width limits.
// The result is 800x450 at y = 75. A size of zero or less gives an empty Rect.
Rect FitVideo(int32_t areaWidth, int32_t areaHeight, int32_t videoWidth, int32_t videoHeight) {
  Rect r;
  if (areaWidth <= 0 || areaHeight <= 0 || videoWidth <= 0 || videoHeight <= 0) return r;
  // Width-limited or height-limited, whichever is tighter; 64-bit products, no rounding drift.
  if (int64_t(areaWidth) * videoHeight <= int64_t(areaHeight) * videoWidth) {
    r.width = areaWidth;
    // Integer division could give 0 for a very flat video; one pixel is the least.
    r.height = std::max<int32_t>(1, int32_t(int64_t(areaWidth) * videoHeight / videoWidth));
  } else {
    r.height = areaHeight;
    r.width = std::max<int32_t>(1, int32_t(int64_t(areaHeight) * videoWidth / videoHeight));
  }
  r.x = (areaWidth - r.width) / 2;
  r.y = (areaHeight - r.height) / 2;
  return r;
}

Size ClientSizeFor(int32_t videoWidth, int32_t videoHeight, int32_t controlsHeight,
                   int32_t statusHeight, int32_t minWidth, int32_t maxWidth, int32_t maxHeight) {
  const int32_t chrome = controlsHeight + statusHeight;
  // The area is capped at the video's own size, so the video is shrunk but not enlarged. For
  // 1920x1080 video, bars of 80 in all and a limit of 1280x1000, the area is 1280x920, the video
  // 1280x720 and the client 1280x800.
  const Rect video =
      FitVideo(std::min(videoWidth, maxWidth),
               std::min(videoHeight, std::max(1, maxHeight - chrome)), videoWidth, videoHeight);
  // When minWidth exceeds maxWidth, minWidth wins.
  return Size{std::min(std::max(video.width, minWidth), std::max(minWidth, maxWidth)),
              video.height + chrome};
}

Flow FlowLayout(const std::vector<int32_t>& widths, int32_t areaWidth, int32_t rowHeight,
                int32_t gap) {
  Flow flow;
  // Three items of width 100, row height 20, gap 10, area 250: the first two go to x = 10 and 120.
  // The third would end at 340, so it starts a row at y = 40, and the height is 70.
  int32_t x = gap, y = gap;
  for (int32_t width : widths) {
    // An item wider than the area still gets a row of its own.
    if (x > gap && x + width + gap > areaWidth) {
      x = gap;
      y += rowHeight + gap;
    }
    flow.places.push_back(Rect{x, y, width, rowHeight});
    x += width + gap;
  }
  flow.height = widths.empty() ? 0 : y + rowHeight + gap;
  return flow;
}

}  // namespace viewer
