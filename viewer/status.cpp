/*
 * Computes the texts of the status bar and the layout of the window from plain numbers and
 * strings, without calling the window system. StatusParts fixes the order of the texts and
 * StatusPartEdges ranks them by position, so the two must change together. RateMeter keeps a short
 * run of frame counts and turns it into a rate through MeasuredRate. ClientSizeFor relies on
 * FitVideo to keep the video's proportions.
 */
#include "status.h"

#include <algorithm>
#include <cstdio>

namespace viewer {

// Returns eight parts whatever is missing: an absent item gives an empty or placeholder text, so
// that positions stay fixed for StatusPartEdges.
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
  const std::string frames = info.frames < 0 ? "" : "frame " + std::to_string(info.frames) + ", ";
  parts.push_back(frames + (info.dropped < 0 ? "dropped: not counted"
                                             : "dropped " + std::to_string(info.dropped)));
  parts.push_back(info.recorded < 0 ? ""
                                    : "recording: " + std::to_string(info.recorded) + " frames");
  parts.push_back(info.whiteBalance);
  parts.push_back(info.note);
  parts.push_back(info.pixel);
  return parts;
}

double MeasuredRate(int64_t frames, uint32_t elapsedMs) {
  return elapsedMs == 0 ? 0 : double(frames) * 1000.0 / double(elapsedMs);
}

void RateMeter::Add(uint32_t ms, int64_t frames) {
  // With readings 500 ms apart, the one at 3500 drops the one at 0, since 3500 - 500 reaches the
  // span, and the front is then 500. The unsigned difference stays right across one wrap of the
  // tick counter.
  m_readings.push_back(Reading{ms, frames});
  // Keep the oldest reading within the span, and one before it so the span stays full.
  while (m_readings.size() > 2 && m_readings.back().ms - m_readings[1].ms >= kSpanMs)
    m_readings.erase(m_readings.begin());
}

double RateMeter::Rate() const {
  if (m_readings.size() < 2) return -1;
  const Reading& first = m_readings.front();
  const Reading& last = m_readings.back();
  // Compares the two ends of the kept readings: 45 frames over 3000 ms give 15. Two readings in
  // the same millisecond count as not measured.
  const uint32_t elapsed = last.ms - first.ms;
  return elapsed == 0 ? -1 : MeasuredRate(last.frames - first.frames, elapsed);
}

std::vector<int32_t> StatusPartEdges(const std::vector<int32_t>& needed, int32_t barWidth) {
  // Parts of StatusParts, most telling first: pixel, note, white balance, recording, format,
  // rate, frames, device.
  static const size_t kOrder[] = {7, 6, 5, 4, 1, 2, 3, 0};
  std::vector<int32_t> widths(needed.size(), 0);
  int32_t used = 0;
  for (size_t i : kOrder) {
    if (i >= needed.size()) continue;
    const int32_t w = std::max<int32_t>(0, needed[i]);
    // A part that does not fit is skipped, not the end of the search, so a narrower one further
    // down the order may still get in. Needs of 100, 80, 60, 90, 0, 0, 0, 50 in a bar of 250 keep
    // 50, 80 and 60; then 90 and 100 are too much.
    if (used + w > barWidth) continue;
    widths[i] = w;
    used += w;
  }
  std::vector<int32_t> edges;
  int32_t x = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    x += widths[i];
    // A part without width repeats the edge before it, so later parts close up to the left. The
    // example above gives 0, 80, 140, 140, 140, 140, 140, -1.
    edges.push_back(i + 1 == widths.size() ? -1 : x);
  }
  return edges;
}

std::string ErrorCodeText(uint32_t code, const std::string& systemText,
                          const std::string& directShowText, const std::string& ownText) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", unsigned(code));
  // Strips line ends, full stops and spaces from the end, so the code in brackets can follow on
  // the same line.
  auto trimmed = [](std::string text) {
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == ' '))
      text.pop_back();
    return text;
  };
  const std::string system = trimmed(systemText);
  std::string directShow = trimmed(directShowText);
  // A text that only repeats the code says nothing.
  if (directShow.find(hex) != std::string::npos || directShow.find(hex + 2) != std::string::npos)
    directShow.clear();
  const std::string own = trimmed(ownText);
  const std::string& text = !own.empty() ? own : !system.empty() ? system : directShow;
  return text.empty() ? std::string("error ") + hex : text + " (" + hex + ")";
}

std::string OnePushText(int32_t red, int32_t green, int32_t blue) {
  char text[96];
  std::snprintf(text, sizeof text, "white balance R %.2f G %.2f B %.2f", red / 100.0, green / 100.0,
                blue / 100.0);
  return text;
}

Rect FitVideo(int32_t areaWidth, int32_t areaHeight, int32_t videoWidth, int32_t videoHeight) {
  Rect r;
  // An empty area or video gives an all-zero rectangle, which also keeps the divisions below from
  // dividing by zero.
  if (areaWidth <= 0 || areaHeight <= 0 || videoWidth <= 0 || videoHeight <= 0) return r;
  // Width-limited or height-limited, whichever is tighter; 64-bit products, no rounding drift.
  if (int64_t(areaWidth) * videoHeight <= int64_t(areaHeight) * videoWidth) {
    // A 640x360 video in an 800x600 area comes here, as 800 * 360 is below 600 * 640: it becomes
    // 800x450, placed at y 75. The floor of 1 keeps a very flat video from vanishing.
    r.width = areaWidth;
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
  // The bars' height is taken off before fitting and added back after. A 1600x1200 video with 60
  // of bars and a limit of 1280x1000 is fitted into 1280x940, giving 1253x940 and a client of
  // 1253x1000. When minWidth exceeds maxWidth, minWidth wins.
  const int32_t chrome = controlsHeight + statusHeight;
  const Rect video =
      FitVideo(std::min(videoWidth, maxWidth),
               std::min(videoHeight, std::max(1, maxHeight - chrome)), videoWidth, videoHeight);
  return Size{std::min(std::max(video.width, minWidth), std::max(minWidth, maxWidth)),
              video.height + chrome};
}

Flow FlowLayout(const std::vector<int32_t>& widths, int32_t areaWidth, int32_t rowHeight,
                int32_t gap) {
  Flow flow;
  // Widths 100, 100, 100 in an area of 250 with gap 10 and rows of 20: the second item ends at 230
  // with its gap and fits, the third would end at 340 and starts a row at y 40. The height is then
  // 70.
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
