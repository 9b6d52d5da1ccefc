// The viewer's tools over the video: the histogram window, zoom with panning and the pixel
// under the cursor, full screen. What they count and where they point comes from inspect.h.
#include "viewer_window.h"

#include <algorithm>

#include "resource.h"
#include "win_text.h"
#include "window_parts.h"

namespace viewer {
namespace {

const wchar_t kHistogramClass[] = L"TarvikViewerHistogram";
constexpr UINT kHistogramMs = 250;
// Every second pixel of every second row: a quarter of the work, the same shape.
constexpr int32_t kHistogramStep = 2;

}  // namespace

// ---- histogram ----

void Viewer::ToggleHistogram() {
  if (!m_histogramWindow) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HistogramProc;
    wc.hInstance = m_setup.instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kHistogramClass;
    RegisterClassExW(&wc);  // fails harmlessly the second time
    RECT rc;
    GetWindowRect(m_hwnd, &rc);
    m_histogramWindow =
        CreateWindowExW(WS_EX_TOOLWINDOW, kHistogramClass, L"Histogram",
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, rc.right - 300,
                        rc.top + 80, 300, 200, m_hwnd, nullptr, m_setup.instance, this);
  }
  if (!m_histogramWindow) return;
  const bool show = !IsWindowVisible(m_histogramWindow);
  ShowWindow(m_histogramWindow, show ? SW_SHOWNOACTIVATE : SW_HIDE);
  if (show) {
    CountHistogram();
    SetTimer(m_hwnd, kHistogramTimer, kHistogramMs, nullptr);
  } else {
    KillTimer(m_hwnd, kHistogramTimer);
  }
  CheckViewMenu();
}

// On the window's thread, from copies of the last frames: the streaming thread only copies.
void Viewer::CountHistogram() {
  std::vector<uint8_t> shown, raw;
  int32_t width = 0, height = 0;
  Histogram h;
  if (m_graph.IsShowing() && m_shown.Latest(&shown, &width, &height) &&
      CountShown(shown.data(), shown.size(), width, height, kHistogramStep, &h)) {
    const StreamInfo& s = m_graph.Stream();
    int32_t bits = 8;
    if (ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings()) {
      INT32 dataBits = 0;
      ::CodecSettings c = {};
      if (SUCCEEDED(settings->GetSettings(&dataBits, &c))) bits = dataBits;
    }
    if (m_samples.Latest(&raw))
      CountRaw(s.kind, raw.data(), raw.size(), s.width, s.height, bits, kHistogramStep, &h);
  }
  m_histogram = std::move(h);
  if (m_histogramWindow) InvalidateRect(m_histogramWindow, nullptr, TRUE);
}

LRESULT CALLBACK Viewer::HistogramProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Viewer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && msg == WM_CLOSE) {
    self->ToggleHistogram();  // hidden, to be shown again from the View menu
    return 0;
  }
  if (self && msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    self->PaintHistogram(dc, rc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A line per channel over the area, the largest count at the top; the camera's samples white.
void Viewer::PaintHistogram(HDC dc, const RECT& area) const {
  const Histogram& h = m_histogram;
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (h.red.empty() || width < 2 || height < 2) return;
  struct Channel {
    const std::vector<uint32_t>* counts;
    COLORREF colour;
  };
  // The camera's samples last, over the colours, so that they stay in sight.
  const Channel channels[] = {{&h.red, RGB(230, 60, 60)},
                              {&h.green, RGB(60, 200, 60)},
                              {&h.blue, RGB(80, 120, 255)},
                              {&h.raw, RGB(230, 230, 230)}};
  for (const Channel& c : channels) {
    const std::vector<uint32_t>& counts = *c.counts;
    if (counts.empty()) continue;
    const uint32_t top = std::max<uint32_t>(1, *std::max_element(counts.begin(), counts.end()));
    std::vector<POINT> line(counts.size());
    for (size_t v = 0; v < counts.size(); ++v) {
      line[v].x = area.left + LONG(int64_t(v) * (width - 1) / int64_t(counts.size() - 1));
      line[v].y = area.bottom - 1 - LONG(int64_t(counts[v]) * (height - 1) / top);
    }
    HPEN pen = CreatePen(PS_SOLID, 1, c.colour);
    HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, line.data(), int(line.size()));
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

// ---- zoom and the pixel under the cursor ----

void Viewer::SetZoom(Zoom zoom) {
  m_zoom = zoom;
  Layout();
  CheckViewMenu();
}

void Viewer::PlaceView(int areaWidth, int areaHeight) {
  const StreamInfo& s = m_graph.Stream();
  if (!m_graph.IsShowing()) {
    m_view = View{};
    return;
  }
  m_view = ViewOf(m_zoom, areaWidth, areaHeight, s.width, s.height, m_center.x, m_center.y);
  // Where the view had to stop at the frame's edge, panning goes on from there.
  if (m_zoom != Zoom::kFit)
    m_center = Point{m_view.source.x + m_view.source.width / 2,
                     m_view.source.y + m_view.source.height / 2};
  const Rect& d = m_view.dest;
  const Rect& p = m_view.source;
  m_graph.PlaceVideo(d.x, d.y, d.width, d.height);
  m_graph.ShowPart(p.x, p.y, m_zoom == Zoom::kFit ? 0 : p.width, p.height);
}

void Viewer::OnMouse(UINT msg, WPARAM wp) {
  POINT cursor;
  GetCursorPos(&cursor);
  if (msg == WM_LBUTTONDOWN && m_zoom != Zoom::kFit) {
    m_dragging = true;
    m_dragFrom = cursor;
    m_centerAtDrag = m_center;
  } else if (msg == WM_LBUTTONUP || !(wp & MK_LBUTTON)) {
    m_dragging = false;
  } else if (m_dragging) {
    // The picture follows the cursor: the centre moves the other way, in frame pixels.
    const int32_t m = std::max(1, Magnification(m_zoom));
    m_center = Point{m_centerAtDrag.x - (cursor.x - m_dragFrom.x) / m,
                     m_centerAtDrag.y - (cursor.y - m_dragFrom.y) / m};
    RECT area;
    GetClientRect(m_video, &area);
    PlaceView(area.right, area.bottom);
  }
  UpdateReadout();
}

// The pixel under the cursor in the frames going by now (also when the cursor rests).
void Viewer::UpdateReadout() {
  POINT cursor;
  GetCursorPos(&cursor);
  POINT inVideo = cursor;
  ScreenToClient(m_video, &inVideo);
  std::string text;
  const std::optional<Point> p = PixelUnder(m_view, inVideo.x, inVideo.y);
  std::vector<uint8_t> shown, raw;
  int32_t width = 0, height = 0;
  uint8_t rgb[3] = {0, 0, 0};
  if (p && m_shown.Latest(&shown, &width, &height) &&
      ShownColour(shown.data(), shown.size(), width, height, p->x, p->y, rgb)) {
    const StreamInfo& s = m_graph.Stream();
    const std::string samples = m_samples.Latest(&raw) ? RawSamples(s.kind, raw.data(), raw.size(),
                                                                    s.width, s.height, p->x, p->y)
                                                       : "";
    text = PixelText(*p, samples, rgb);
  }
  if (text != m_pixel) {
    m_pixel = text;
    UpdateStatus();
  }
}

// ---- full screen ----

void Viewer::ToggleFullScreen() {
  if (!m_fullScreen) {
    m_placement.length = sizeof m_placement;
    GetWindowPlacement(m_hwnd, &m_placement);
    m_style = GetWindowLongPtrW(m_hwnd, GWL_STYLE);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    m_fullScreen = true;
    SetMenu(m_hwnd, nullptr);
    SetWindowLongPtrW(m_hwnd, GWL_STYLE, (m_style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(m_hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
  } else {
    m_fullScreen = false;
    SetWindowLongPtrW(m_hwnd, GWL_STYLE, m_style);
    SetMenu(m_hwnd, m_menu);
    SetWindowPlacement(m_hwnd, &m_placement);
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
  Layout();
  CheckViewMenu();
}

void Viewer::CheckViewMenu() {
  if (!m_menu) return;
  CheckMenuItem(
      m_menu, IDM_HISTOGRAM,
      MF_BYCOMMAND |
          (m_histogramWindow && IsWindowVisible(m_histogramWindow) ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuRadioItem(m_menu, IDM_ZOOM_FIT, IDM_ZOOM_8, IDM_ZOOM_FIT + int(m_zoom), MF_BYCOMMAND);
  CheckMenuItem(m_menu, IDM_FULL_SCREEN, MF_BYCOMMAND | (m_fullScreen ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace viewer
