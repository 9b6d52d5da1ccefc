#include "viewer_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <olectl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "messages.h"
#include "mtype.h"
#include "names.h"
#include "picture.h"
#include "resource.h"
#include "status.h"
#include "iidc_rates.h"
#include "viewer_version.h"
#include "win_text.h"

namespace viewer {
namespace {

const wchar_t kWindowClass[] = L"TarvikViewer";
const wchar_t kVideoClass[] = L"TarvikViewerVideo";
constexpr UINT_PTR kStatusTimer = 1, kFirstFrameTimer = 2;
constexpr UINT kStatusMs = 500;
constexpr int kRowHeight = 24, kGap = 6, kMinWidth = 360, kMinHeight = 300;

void SetItems(HWND combo, const std::vector<std::wstring>& items, int selection) {
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& item : items)
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessageW(combo, CB_SETCURSEL, items.empty() ? WPARAM(-1) : WPARAM(selection), 0);
}

int Selection(HWND combo) { return int(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

std::string FolderOf(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? Narrow(path) : "";
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

LocalTime Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

std::wstring AboutText() {
  return L"tarvik-view " TARVIK_VERSION_TEXT
         L"\n\nThe camera viewer of tarvik: IIDC cameras in colour through the Zelk YUV Codec, "
         L"the camera's pages, snapshots and recordings (NAME.raw with NAME.json).";
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetDlgItemTextW(dialog, IDC_ABOUT_TEXT, AboutText().c_str());
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

// The request of a format the pin has.
FormatRequest RequestOfType(const AM_MEDIA_TYPE& type) {
  FormatRequest request;
  if (const VIDEOINFOHEADER* vih = VideoHeaderOf(type)) {
    request.format = iidc::FormatNameOf(vih->bmiHeader.biCompression);
    request.width = vih->bmiHeader.biWidth;
    request.height = std::labs(vih->bmiHeader.biHeight);
    request.rate = vih->AvgTimePerFrame > 0 ? 1e7 / double(vih->AvgTimePerFrame) : 0;
  }
  return request;
}

}  // namespace

void Viewer::ShownTap::OnFrame(const uint8_t* data, size_t bytes, int64_t,
                               const AM_MEDIA_TYPE& type) {
  if (const VIDEOINFOHEADER* vih = VideoHeaderOf(type))
    m_store->OnFrame(data, bytes, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
}

Viewer::Viewer(const Setup& setup)
    : m_setup(setup),
      m_script(setup.options),
      m_shown([this] { PostMessageW(m_hwnd, WM_VIEWER_FIRST_FRAME, 0, 0); }),
      m_recorder([this] { PostMessageW(m_hwnd, WM_VIEWER_RECORDING_FULL, 0, 0); }),
      m_cameraTap(&m_recorder),
      m_shownTap(&m_shown),
      m_graph(&m_cameraTap, &m_shownTap) {}

std::unique_ptr<Viewer> Viewer::Create(const Setup& setup) {
  std::unique_ptr<Viewer> viewer(new Viewer(setup));
  if (!viewer->MakeWindow()) return nullptr;
  viewer->Start();
  return viewer;
}

Viewer::~Viewer() {
  if (m_hwnd) DestroyWindow(m_hwnd);
  if (m_font) DeleteObject(m_font);
}

// ---- the window ----

bool Viewer::MakeWindow() {
  HINSTANCE instance = m_setup.instance;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);  // fails harmlessly when a second viewer registers it again
  wc.lpfnWndProc = VideoProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kVideoClass;
  RegisterClassExW(&wc);

  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  m_keys = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_VIEWER_KEYS));
  HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_VIEWER_MENU));
  m_hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"tarvik-view",
                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 760,
                           640, nullptr, menu, instance, this);
  if (!m_hwnd) return false;

  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  m_font = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
               ? CreateFontIndirectW(&metrics.lfMessageFont)
               : nullptr;
  auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    HWND w = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, m_hwnd,
                             reinterpret_cast<HMENU>(INT_PTR(id)), instance, nullptr);
    SendMessageW(w, WM_SETFONT,
                 reinterpret_cast<WPARAM>(m_font ? m_font : GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return w;
  };
  auto label = [&](const wchar_t* text) {
    return child(L"STATIC", text, SS_RIGHT | SS_CENTERIMAGE, -1);
  };
  auto combo = [&](int id) {
    return child(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, id);
  };
  auto button = [&](const wchar_t* text, int id) {
    return child(L"BUTTON", text, BS_PUSHBUTTON | WS_TABSTOP, id);
  };
  m_camera = combo(IDC_CAMERA);
  m_format = combo(IDC_FORMAT);
  m_size = combo(IDC_FRAME_SIZE);
  m_rate = combo(IDC_RATE);
  m_bayer = combo(IDC_BAYER);
  m_kernel = combo(IDC_KERNEL);
  m_onePush = button(L"White balance once", IDM_ONE_PUSH);
  m_cameraPages = button(L"Camera...", IDM_CAMERA_PAGES);
  m_streamPage = button(L"Stream...", IDM_STREAM_PAGE);
  m_codecPage = button(L"Codec...", IDM_CODEC_PAGE);
  m_snapshot = button(L"Snapshot", IDM_SNAPSHOT);
  m_record = button(L"Record", IDM_RECORD);
  m_groups = {{label(L"Camera"), m_camera, 48, 190}, {label(L"Format"), m_format, 44, 80},
              {label(L"Size"), m_size, 30, 150},     {label(L"Rate"), m_rate, 30, 80},
              {label(L"Bayer"), m_bayer, 40, 72},    {label(L"Kernel"), m_kernel, 40, 92},
              {nullptr, m_onePush, 0, 118},          {nullptr, m_cameraPages, 0, 76},
              {nullptr, m_streamPage, 0, 76},        {nullptr, m_codecPage, 0, 76},
              {nullptr, m_snapshot, 0, 76},          {nullptr, m_record, 0, 76}};
  std::vector<std::wstring> bayer = {L"Off"};  // then the patterns, in their numbers' order
  for (const tarvik::PatternRow& p : tarvik::kPatterns) bayer.push_back(Wide(p.name));
  SetItems(m_bayer, bayer, 0);
  std::vector<std::wstring> kernels;
  for (const tarvik::KernelRow& k : tarvik::kKernels) kernels.push_back(Wide(k.name));
  SetItems(m_kernel, kernels, 0);
  m_video =
      CreateWindowExW(0, kVideoClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10,
                      m_hwnd, reinterpret_cast<HMENU>(INT_PTR(IDC_VIDEO)), instance, this);
  m_status =
      CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                      m_hwnd, reinterpret_cast<HMENU>(INT_PTR(IDC_STATUS)), instance, nullptr);
  const int parts[] = {190, 300, 370, 490, 640, 900, -1};
  SendMessageW(m_status, SB_SETPARTS, std::size(parts), reinterpret_cast<LPARAM>(parts));
  SetTimer(m_hwnd, kStatusTimer, kStatusMs, nullptr);
  Layout();
  ShowWindow(m_hwnd, m_setup.show);
  UpdateWindow(m_hwnd);
  return true;
}

LRESULT CALLBACK Viewer::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<Viewer*>(create->lpCreateParams)->m_hwnd = hwnd;
  }
  auto* self = reinterpret_cast<Viewer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->m_hwnd = nullptr;
    if (self->m_setup.closed) self->m_setup.closed(self->ExitCode());
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self->Handle(msg, wp, lp);
}

LRESULT CALLBACK Viewer::VideoProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Viewer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_PAINT && self) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(dc, RGB(200, 200, 200));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, self->m_font ? self->m_font : GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, self->m_hint.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool Viewer::PreTranslate(MSG* msg) {
  if (!m_hwnd) return false;
  if (m_keys && TranslateAcceleratorW(m_hwnd, m_keys, msg)) return true;
  return IsDialogMessageW(m_hwnd, msg) != FALSE;
}

LRESULT Viewer::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      OnCommand(LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {kMinWidth, kMinHeight};
      return 0;
    case WM_TIMER:
      if (wp == kStatusTimer) UpdateStatus();
      if (wp == kFirstFrameTimer) {
        KillTimer(m_hwnd, kFirstFrameTimer);
        if (m_script.Wants(Task::kPreview))
          TaskDone(Task::kPreview, false,
                   "The camera sent no frame within " + std::to_string(kNoFrameTimeoutMs / 1000) +
                       " s.");
      }
      return 0;
    case WM_VIEWER_GRAPH_EVENT:
      OnGraphEvents();
      return 0;
    case WM_VIEWER_FIRST_FRAME:
      KillTimer(m_hwnd, kFirstFrameTimer);
      if (m_script.Wants(Task::kPreview)) TaskDone(Task::kPreview, true, "");
      if (m_script.Wants(Task::kSnapshot)) {
        const bool ok = Snapshot(m_setup.options.snapshot);
        TaskDone(Task::kSnapshot, ok, "");
      }
      return 0;
    case WM_VIEWER_RECORDING_FULL:
      StopRecording();
      return 0;
    case WM_ONEPUSH_RESULT:
      if (lp == kOnePushTag) OnOnePushResult();
      return 0;
    case WM_CLOSE:
      DestroyWindow(m_hwnd);
      return 0;
    case WM_DESTROY:
      // A recording stopped here is complete with the frames it has.
      m_closing = true;
      StopRecording();
      SaveSession();
      KillTimer(m_hwnd, kStatusTimer);
      m_graph.Close();
      return 0;
  }
  return DefWindowProcW(m_hwnd, msg, wp, lp);
}

void Viewer::OnCommand(int id, int code) {
  switch (id) {
    case IDC_CAMERA:
      if (code == CBN_SELCHANGE && Selection(m_camera) >= 0)
        OpenCamera(size_t(Selection(m_camera)), false);
      return;
    case IDC_FORMAT:
    case IDC_FRAME_SIZE:
    case IDC_RATE:
      if (code == CBN_SELCHANGE) OnFormatList(id);
      return;
    case IDC_BAYER:
    case IDC_KERNEL:
      if (code == CBN_SELCHANGE) OnBayerControls();
      return;
    case IDM_SNAPSHOT:
      Snapshot(AutomaticName(false) + ".png");
      return;
    case IDM_SNAPSHOT_AS: {
      const std::string path = AskFileName(false);
      if (!path.empty()) Snapshot(path);
      return;
    }
    case IDM_RECORD:
      ToggleRecording(false);
      return;
    case IDM_RECORD_AS:
      ToggleRecording(true);
      return;
    case IDM_FOLDER:
      ChooseFolder();
      return;
    case IDM_EXIT:
      PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
      return;
    case IDM_CAMERA_PAGES:
      CameraPages();
      return;
    case IDM_STREAM_PAGE:
      StreamPage();
      return;
    case IDM_CODEC_PAGE:
      CodecPage();
      return;
    case IDM_ONE_PUSH:
      OnePush();
      return;
    case IDM_REFRESH:
      RefreshCameras(m_cameras.empty() ? "" : Narrow(m_cameras[m_cameraIndex].name), false);
      return;
    case IDM_ABOUT:
      About();
      return;
  }
}

std::vector<int32_t> Viewer::GroupWidths() const {
  std::vector<int32_t> widths;
  for (const Group& g : m_groups)
    widths.push_back(g.labelWidth + g.controlWidth + (g.label ? 4 : 0));
  return widths;
}

int Viewer::ControlsHeight(int width) {
  return FlowLayout(GroupWidths(), width, kRowHeight, kGap).height;
}

void Viewer::Layout() {
  if (!m_status) return;
  RECT rc;
  GetClientRect(m_hwnd, &rc);
  const Flow flow = FlowLayout(GroupWidths(), rc.right, kRowHeight, kGap);
  for (size_t i = 0; i < m_groups.size(); ++i) {
    const Group& g = m_groups[i];
    const Rect& p = flow.places[i];
    if (g.label) MoveWindow(g.label, p.x, p.y, g.labelWidth, kRowHeight, TRUE);
    const int x = p.x + (g.label ? g.labelWidth + 4 : 0);
    // The labelled controls are drop-down lists, whose height includes the open list.
    MoveWindow(g.control, x, p.y, g.controlWidth, g.label ? 240 : kRowHeight, TRUE);
  }
  SendMessageW(m_status, WM_SIZE, 0, 0);
  RECT status;
  GetWindowRect(m_status, &status);
  const int statusHeight = status.bottom - status.top;
  const int videoHeight = std::max<int>(0, rc.bottom - flow.height - statusHeight);
  MoveWindow(m_video, 0, flow.height, rc.right, videoHeight, TRUE);
  const StreamInfo& s = m_graph.Stream();
  if (m_graph.IsShowing()) {
    const Rect fit = FitVideo(rc.right, videoHeight, s.width, s.height);
    m_graph.PlaceVideo(fit.x, fit.y, fit.width, fit.height);
  }
}

void Viewer::FitWindowToVideo() {
  const StreamInfo& s = m_graph.Stream();
  if (!m_graph.IsShowing() || IsZoomed(m_hwnd) || s.width <= 0) return;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT frame = {0, 0, 0, 0};
  const DWORD style = DWORD(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
  AdjustWindowRectEx(&frame, style, TRUE, DWORD(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE)));
  const int maxWidth = (monitor.rcWork.right - monitor.rcWork.left) - (frame.right - frame.left);
  const int maxHeight = (monitor.rcWork.bottom - monitor.rcWork.top) - (frame.bottom - frame.top);
  RECT status;
  GetWindowRect(m_status, &status);
  const int width = std::min(std::max<int>(s.width, kMinWidth), maxWidth);
  const Size client = ClientSizeFor(s.width, s.height, ControlsHeight(width),
                                    status.bottom - status.top, kMinWidth, maxWidth, maxHeight);
  RECT want = {0, 0, client.width, client.height};
  AdjustWindowRectEx(&want, style, TRUE, DWORD(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE)));
  SetWindowPos(m_hwnd, nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

void Viewer::UpdateControls() {
  std::vector<std::wstring> names;
  for (const CameraEntry& c : m_cameras) names.push_back(c.name);
  SetItems(m_camera, names, int(m_cameraIndex));
  const bool open = m_graph.IsOpen();
  m_lists = open ? ListsFor(m_graph.Capabilities(), m_choice, m_graph.Stream().avgTimePerFrame)
                 : FormatLists{};
  auto wide = [](const std::vector<std::string>& items) {
    std::vector<std::wstring> w;
    for (const std::string& item : items) w.push_back(Wide(item));
    return w;
  };
  std::vector<std::string> formats, sizes, rates;
  for (const auto& e : m_lists.formats) formats.push_back(e.label);
  SetItems(m_format, wide(formats), m_lists.format);
  for (const auto& e : m_lists.sizes) sizes.push_back(e.label);
  for (const auto& e : m_lists.rates) rates.push_back(e.label);
  SetItems(m_size, wide(sizes), m_lists.size);
  SetItems(m_rate, wide(rates), m_lists.rate);
  const BayerChoice& b = m_session.bayer;
  SendMessageW(m_bayer, CB_SETCURSEL, b.on ? b.pattern + 1 : 0, 0);
  SendMessageW(m_kernel, CB_SETCURSEL, WPARAM(tarvik::KernelPosition(b.kernel)), 0);
  const bool showing = m_graph.IsShowing();
  const bool mosaic = showing && tarvik::IsMosaic(m_graph.Stream().kind);
  for (HWND w : {m_format, m_size, m_rate, m_cameraPages, m_streamPage}) EnableWindow(w, open);
  EnableWindow(m_bayer, mosaic);
  EnableWindow(m_kernel, mosaic);
  EnableWindow(m_onePush, mosaic);
  EnableWindow(m_codecPage, showing && m_graph.CodecSettings());
  EnableWindow(m_snapshot, showing);
  EnableWindow(m_record, showing || m_recorder.Active());
  const bool recording = m_recorder.Active();
  SetWindowTextW(m_record, recording ? L"Stop" : L"Record");
  ModifyMenuW(GetMenu(m_hwnd), IDM_RECORD, MF_BYCOMMAND | MF_STRING, IDM_RECORD,
              recording ? L"Stop &Recording\tCtrl+R" : L"&Record\tCtrl+R");
  UpdateStatus();
}

void Viewer::UpdateStatus() {
  if (!m_status) return;
  const DWORD now = GetTickCount();
  const int64_t frames = m_recorder.FramesSeen();
  if (m_tickAtLastStatus != 0 && m_graph.IsShowing())
    m_fps = MeasuredRate(frames - m_framesAtLastStatus, now - m_tickAtLastStatus);
  else if (!m_graph.IsShowing())
    m_fps = -1;
  m_framesAtLastStatus = frames;
  m_tickAtLastStatus = now;
  StatusInfo info;
  if (!m_cameras.empty() && m_graph.IsOpen()) info.device = Narrow(m_cameras[m_cameraIndex].name);
  const StreamInfo& s = m_graph.Stream();
  if (m_graph.IsShowing()) {
    info.format = s.formatName;
    info.width = s.width;
    info.height = s.height;
    info.fps = m_fps;
    info.dropped = m_graph.DroppedFrames();
  }
  info.recorded = m_recorder.Active() ? m_recorder.Recorded() : -1;
  info.whiteBalance = m_whiteBalance;
  info.note = m_note;
  const std::vector<std::string> parts = StatusParts(info);
  for (size_t i = 0; i < parts.size(); ++i)
    SendMessageW(m_status, SB_SETTEXTW, WPARAM(i),
                 reinterpret_cast<LPARAM>(Wide(parts[i]).c_str()));
}

void Viewer::About() {
  DialogBoxW(m_setup.instance, MAKEINTRESOURCEW(IDD_VIEWER_ABOUT), m_hwnd, AboutProc);
}

void Viewer::Report(const std::string& text) {
  if (m_setup.options.exit) {
    std::fprintf(stderr, "tarvik-view: %s\n", text.c_str());
    std::fflush(stderr);
    return;
  }
  ShowMessage(m_hwnd, text, MessageKind::kError);
}

void Viewer::TaskDone(Task task, bool ok, const std::string& message) {
  if (!ok && !message.empty()) Report(message);
  m_script.Done(task, ok, message);
  if (m_script.Finished() && !m_closing) PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
}

void Viewer::SaveSession() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSessionKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  for (const auto& [name, text] : SessionValues(m_session))
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
  RegCloseKey(key);
}

// ---- camera and format ----

void Viewer::Start() {
  Session remembered = SessionFrom([](const std::string& name) {
    char text[1024] = "";
    DWORD bytes = sizeof text - 1;
    DWORD type = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, kSessionKey, name.c_str(), RRF_RT_REG_SZ, &type, text,
                     &bytes) != ERROR_SUCCESS)
      return std::string();
    return std::string(text);
  });
  m_session = WithOptions(remembered, m_setup.options);
  const Options& o = m_setup.options;
  // What the command line names must be there; what was remembered may have gone.
  const bool strict = !o.device.empty() || !o.format.empty() || o.width > 0 || o.rate > 0;
  RefreshCameras(m_session.device, strict);
}

void Viewer::RefreshCameras(const std::string& wanted, bool strict) {
  StopRecording();
  m_graph.Close();
  m_cameras = ListCameras();
  if (m_cameras.empty()) {
    m_hint = L"No camera";
    UpdateControls();
    InvalidateRect(m_video, nullptr, TRUE);
    TaskDone(Task::kPreview, false,
             "No camera was found. Connect a camera, then choose Refresh Camera List (F5) in the "
             "Camera menu.");
    return;
  }
  size_t index = 0;
  bool found = wanted.empty();
  for (size_t i = 0; i < m_cameras.size(); ++i) {
    if (Narrow(m_cameras[i].name) == wanted) {
      index = i;
      found = true;
    }
  }
  if (!found && strict && !m_setup.options.device.empty()) {
    std::string names;
    for (const CameraEntry& c : m_cameras) names += (names.empty() ? "" : ", ") + Narrow(c.name);
    TaskDone(Task::kPreview, false,
             "No camera is named \"" + wanted + "\". The cameras are: " + names + ".");
    if (m_setup.options.exit) return;
  }
  OpenCamera(index, strict && found);
}

bool Viewer::OpenCamera(size_t index, bool strict) {
  StopRecording();
  m_cameraIndex = index;
  std::string error;
  if (!m_graph.Open(m_cameras[index].moniker.Get(), &error)) {
    m_hint = L"The camera cannot be opened";
    UpdateControls();
    InvalidateRect(m_video, nullptr, TRUE);
    TaskDone(Task::kPreview, false, error);
    return false;
  }
  if (m_graph.Events())
    m_graph.Events()->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hwnd), WM_VIEWER_GRAPH_EVENT, 0);
  const std::string name = Narrow(m_cameras[index].name);
  if (m_session.device != name) {
    m_session.device = name;
    if (!strict) m_session.format = FormatRequest{};
  }
  // A camera met for the first time shows what it is set to.
  if (!strict && m_session.format.format.empty()) {
    AM_MEDIA_TYPE* present = nullptr;
    if (SUCCEEDED(m_graph.CurrentFormat(&present))) {
      m_session.format = RequestOfType(*present);
      DeleteMediaType(present);
    }
  }
  FormatChoice choice;
  if (strict && !FindChoice(m_graph.Capabilities(), m_session.format, &choice, &error)) {
    TaskDone(Task::kPreview, false, "The format cannot be set: " + error + ".");
    if (m_setup.options.exit) return false;
    choice = ClosestChoice(m_graph.Capabilities(), m_session.format);
  } else if (!strict) {
    choice = ClosestChoice(m_graph.Capabilities(), m_session.format);
  }
  return ShowChoice(choice);
}

bool Viewer::ShowChoice(const FormatChoice& choice) {
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = m_graph.TypeOf(choice, &type);
  if (FAILED(hr)) {
    TaskDone(Task::kPreview, false, "The camera's format cannot be read: " + HresultText(hr) + ".");
    return false;
  }
  const bool shown = ShowType(*type, choice);
  DeleteMediaType(type);
  return shown;
}

bool Viewer::ShowType(const AM_MEDIA_TYPE& type, const FormatChoice& choice) {
  StopRecording();
  m_shown.Reset();
  std::string error;
  m_choice = choice;
  bool shown = m_graph.Show(type, m_session.bayer, m_video, m_hwnd, &error);
  // A scripted recording starts before the first frame, so that it holds the frame that a
  // scripted snapshot shows.
  if (shown && m_script.Wants(Task::kRecording) && !m_scriptRecordingStarted) {
    m_scriptRecordingStarted = true;
    if (!StartRecording(m_setup.options.record, m_setup.options.frames))
      TaskDone(Task::kRecording, false, "");
  }
  HRESULT hr = S_OK;
  if (shown && FAILED(hr = m_graph.Run())) {
    error = "The preview does not start: " + HresultText(hr) + ".";
    m_graph.TearDown();
    shown = false;
  }
  m_hint = shown ? L"" : L"The preview cannot be shown";
  if (shown) {
    m_session.format = RequestOf(m_graph.Capabilities(), m_choice);
    SaveSession();
    if (m_setup.options.exit) SetTimer(m_hwnd, kFirstFrameTimer, kNoFrameTimeoutMs, nullptr);
  }
  UpdateControls();
  FitWindowToVideo();
  Layout();
  InvalidateRect(m_video, nullptr, TRUE);
  if (!shown) TaskDone(Task::kPreview, false, error);
  return shown;
}

void Viewer::StopPreview(const std::string& hint) {
  StopRecording();
  m_graph.TearDown();
  m_hint = Wide(hint);
  UpdateControls();
  InvalidateRect(m_video, nullptr, TRUE);
  UpdateWindow(m_video);
}

void Viewer::OnFormatList(int id) {
  if (!m_graph.IsOpen()) return;
  const CapabilityTable& table = m_graph.Capabilities();
  const int i = Selection(id == IDC_FORMAT ? m_format : id == IDC_FRAME_SIZE ? m_size : m_rate);
  if (i < 0) return;
  const size_t n = size_t(i);
  if (id == IDC_FORMAT && n < m_lists.formats.size())
    ShowChoice(ChooseFormat(table, m_choice, m_lists.formats[n]));
  else if (id == IDC_FRAME_SIZE && n < m_lists.sizes.size())
    ShowChoice(ChooseSize(table, m_choice, m_lists.sizes[n]));
  else if (id == IDC_RATE && n < m_lists.rates.size())
    ShowChoice(ChooseRate(m_choice, m_lists.rates[n]));
}

void Viewer::OnBayerControls() {
  const int pattern = Selection(m_bayer);
  m_session.bayer.on = pattern > 0;
  if (pattern > 0) m_session.bayer.pattern = pattern - 1;
  m_session.bayer.kernel = tarvik::KernelAt(Selection(m_kernel));
  ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings();
  INT32 bits = 0;
  ::CodecSettings current = {};
  if (settings && SUCCEEDED(settings->GetSettings(&bits, &current))) {
    const tarvik::Settings s = CodecSettingsFor(tarvik::FromClient(bits, current, -1, nullptr),
                                                m_graph.Stream().kind, m_session.bayer);
    settings->SetSettings(s.nDataBits, s.bConvert, s.nPattern, 0, s.nAlgorithm, s.nRGain, s.nGGain,
                          s.nBGain, -1, nullptr);
  }
  SaveSession();
}

void Viewer::OnePush() {
  ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings();
  INT32 bits = 0;
  ::CodecSettings s = {};
  if (!settings || !tarvik::IsMosaic(m_graph.Stream().kind) ||
      FAILED(settings->GetSettings(&bits, &s)))
    return;
  if (!s.bConvert) {
    Report("White balance once needs Bayer conversion: choose the camera's Bayer pattern first.");
    return;
  }
  EnableWindow(m_onePush, FALSE);
  m_whiteBalance = "white balance ...";
  settings->SetSettings(bits, s.bConvert, s.nPattern, 1, s.nAlgorithm, s.nRGain, s.nGGain, s.nBGain,
                        INT32(kOnePushTag), m_hwnd);
  UpdateStatus();
}

void Viewer::OnOnePushResult() {
  ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings();
  INT32 bits = 0;
  ::CodecSettings s = {};
  if (settings && SUCCEEDED(settings->GetSettings(&bits, &s)))
    m_whiteBalance = OnePushText(s.nRGain, s.nGGain, s.nBGain);
  EnableWindow(m_onePush, m_graph.IsShowing() && tarvik::IsMosaic(m_graph.Stream().kind));
  UpdateStatus();
}

void Viewer::OnGraphEvents() {
  IMediaEventEx* events = m_graph.Events();
  long code = 0;
  LONG_PTR a = 0, b = 0;
  while (events && events->GetEvent(&code, &a, &b, 0) == S_OK) {
    std::string problem;
    if (code == EC_ERRORABORT) problem = "The preview stopped: " + HresultText(HRESULT(a)) + ".";
    if (code == EC_DEVICE_LOST && b == 0) problem = "The camera was disconnected.";
    events->FreeEventParams(code, a, b);
    if (!problem.empty()) {
      StopPreview("The preview stopped");
      Report(problem);
      return;  // the graph's events went with it
    }
  }
}

// ---- pages ----

bool Viewer::ShowPages(IUnknown* object, const std::wstring& caption) {
  ComPtr<ISpecifyPropertyPages> specify;
  CAUUID pages = {};
  HRESULT hr =
      object ? object->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid()) : E_POINTER;
  if (SUCCEEDED(hr)) hr = specify->GetPages(&pages);
  if (SUCCEEDED(hr) && pages.cElems == 0) hr = E_NOINTERFACE;
  // Over the video, below the controls, so that the camera's lists stay in sight.
  RECT video = {};
  GetWindowRect(m_video, &video);
  MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&video), 2);
  if (SUCCEEDED(hr))
    hr = OleCreatePropertyFrame(m_hwnd, (video.right - video.left) / 4, video.top + 8,
                                caption.c_str(), 1, &object, pages.cElems, pages.pElems,
                                LOCALE_USER_DEFAULT, 0, nullptr);
  CoTaskMemFree(pages.pElems);
  if (FAILED(hr))
    Report("The pages of " + Narrow(caption) + " cannot be shown: " + HresultText(hr) + ".");
  return SUCCEEDED(hr);
}

void Viewer::CameraPages() {
  if (!m_graph.IsOpen()) return;
  ShowPages(m_graph.Camera(), m_cameras[m_cameraIndex].name);
}

void Viewer::StreamPage() {
  if (!m_graph.IsOpen()) return;
  // The page sets formats on the capture pin at once: unconnected, the pin takes any of them.
  StopPreview("The stream page is open");
  ShowPages(m_graph.CapturePin(), m_cameras[m_cameraIndex].name + L" stream");
  if (!m_graph.IsOpen()) return;
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = m_graph.CurrentFormat(&type);
  if (FAILED(hr)) {
    ShowChoice(m_choice);
    return;
  }
  // The lists select what the page set.
  ShowType(*type, ClosestChoice(m_graph.Capabilities(), RequestOfType(*type)));
  DeleteMediaType(type);
}

void Viewer::CodecPage() {
  if (!m_graph.CodecSettings()) return;
  ShowPages(m_graph.Codec(), L"Zelk YUV Codec");
  // The page may have changed the pattern and the kernel.
  ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings();
  INT32 bits = 0;
  ::CodecSettings s = {};
  if (settings && SUCCEEDED(settings->GetSettings(&bits, &s))) {
    m_session.bayer.on = s.bConvert != 0;
    if (tarvik::BayerPatternName(s.nPattern)) m_session.bayer.pattern = s.nPattern;
    m_session.bayer.kernel = tarvik::IsKernel(s.nAlgorithm) ? s.nAlgorithm : tarvik::kKernel3x3;
    SaveSession();
  }
  UpdateControls();
}

// ---- snapshots and recordings ----

std::string Viewer::AutomaticName(bool recording) const {
  std::string folder = m_session.folder;
  if (folder.empty()) folder = FolderOf(recording ? CSIDL_MYVIDEO : CSIDL_MYPICTURES);
  const std::vector<std::string> extensions =
      recording ? std::vector<std::string>{".raw", ".json"} : std::vector<std::string>{".png"};
  return FreeName(TimedName(folder, Now()), extensions, FileExists);
}

bool Viewer::Snapshot(const std::string& path) {
  std::vector<uint8_t> frame;
  int32_t width = 0, height = 0;
  std::string error;
  if (!m_shown.Latest(&frame, &width, &height)) {
    Report("There is no frame to save yet.");
    return false;
  }
  if (!WritePicture(path, frame.data(), frame.size(), width, height, &error)) {
    Report("The snapshot was not saved: " + error + ".");
    return false;
  }
  m_lastSnapshot = path;
  m_note = "saved " + path;
  UpdateStatus();
  return true;
}

bool Viewer::StartRecording(const std::string& name, int64_t frames) {
  if (!m_graph.IsShowing()) {
    Report("Nothing to record: the camera is not streaming.");
    return false;
  }
  tarvik::Settings codec;
  if (ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings()) {
    INT32 bits = 0;
    ::CodecSettings s = {};
    if (SUCCEEDED(settings->GetSettings(&bits, &s)))
      codec = tarvik::FromClient(bits, s, -1, nullptr);
  }
  const StreamInfo& st = m_graph.Stream();
  const recording::Format format =
      RecordingFormatFor(st.kind, st.width, st.height, st.sampleBytes, st.avgTimePerFrame, codec);
  std::string error;
  std::unique_ptr<recording::Writer> writer = recording::Writer::Create(name, format, &error);
  if (!writer) {
    Report("The recording cannot start: " + error + ".");
    return false;
  }
  m_recorder.Start(std::move(writer), frames);
  m_lastRecording = name;
  m_note = "recording to " + name;
  UpdateControls();
  return true;
}

void Viewer::StopRecording() {
  if (!m_recorder.Active()) return;
  const Recorder::Result result = m_recorder.Stop();
  m_note = "recorded " + std::to_string(result.frames) + " frames to " + m_lastRecording;
  if (!result.ok) Report("The recording stopped: " + result.error + ".");
  if (m_script.Wants(Task::kRecording)) {
    // A scripted recording ended early (the preview stopped, the window was closed) failed.
    const int64_t wanted = m_setup.options.frames;
    const bool cutShort = result.ok && wanted > 0 && result.frames < wanted;
    TaskDone(Task::kRecording, result.ok && !cutShort,
             cutShort ? "The recording stopped after " + std::to_string(result.frames) + " of " +
                            std::to_string(wanted) + " frames."
                      : "");
  }
  if (!m_closing) UpdateControls();
}

void Viewer::ToggleRecording(bool choose) {
  if (m_recorder.Active()) {
    StopRecording();
    return;
  }
  const std::string name = choose ? recording::NameOf(AskFileName(true)) : AutomaticName(true);
  if (!name.empty()) StartRecording(name, 0);
}

std::string Viewer::AskFileName(bool recording) {
  char path[MAX_PATH] = "";
  const std::string start = AutomaticName(recording) + (recording ? ".json" : ".png");
  if (start.size() < sizeof path) std::snprintf(path, sizeof path, "%s", start.c_str());
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hwnd;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.lpstrFilter = recording ? "Recording (*.json)\0*.json\0"
                              : "PNG picture (*.png)\0*.png\0Bitmap (*.bmp)\0*.bmp\0";
  ofn.lpstrDefExt = recording ? "json" : "png";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  return GetSaveFileNameA(&ofn) ? std::string(path) : std::string();
}

void Viewer::ChooseFolder() {
  BROWSEINFOW info = {};
  info.hwndOwner = m_hwnd;
  info.lpszTitle = L"Folder for snapshots and recordings";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  if (!list) return;
  wchar_t path[MAX_PATH] = L"";
  if (SHGetPathFromIDListW(list, path)) {
    m_session.folder = Narrow(path);
    SaveSession();
  }
  CoTaskMemFree(list);
}

}  // namespace viewer
