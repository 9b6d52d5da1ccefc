/*
 * Builds the viewer's main window with its controls, turns window messages and menu commands into
 * calls on the Viewer, and keeps the layout, control states and status bar in step with the camera
 * graph. Create constructs the object, makes the window and then starts the preview. Frames arrive
 * through two taps, one feeding the recorder and the sample store, the other the store of shown
 * frames. The callbacks given to the frame store and the recorder only post messages, so the
 * reaction runs in the window's own message handling. WM_DESTROY winds down recording, session and
 * graph while the object is still whole, and WM_NCDESTROY then cuts the link between window and
 * object.
 */
#include "viewer_window.h"

#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "messages.h"
#include "resource.h"
#include "status.h"
#include "viewer_version.h"
#include "win_text.h"
#include "window_parts.h"

namespace viewer {
namespace {

const wchar_t kWindowClass[] = L"TarvikViewer";
const wchar_t kVideoClass[] = L"TarvikViewerVideo";
constexpr UINT_PTR kStatusTimer = 1;
// Each tick also feeds the rate meter one sample, so this sets how often the measured frame rate
// is renewed.
constexpr UINT kStatusMs = 500;
constexpr int kRowHeight = 24, kGap = 6, kMinWidth = 360, kMinHeight = 300;
constexpr int32_t kStatusMargin = 16;  // a part's borders and the space around its text

std::wstring AboutText() {
  return L"tarvik-view " TARVIK_VERSION_TEXT
         L"\n\nThe camera viewer of tarvik: IIDC cameras in colour through the Zelk YUV Codec, "
         L"the camera's pages, snapshots and recordings (NAME.raw with NAME.json).";
}

// Returning TRUE from WM_INITDIALOG leaves the initial focus to the dialog manager. Esc and the
// close box arrive as IDCANCEL, so both end the dialog here just as the OK button does.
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

}  // namespace

// The picture size is read from the media type that comes with the frame, so a changed format
// needs no separate notice. A frame whose type yields no video header is dropped. The height is
// passed on with its sign, which in a bitmap header tells the row order.
void Viewer::ShownTap::OnFrame(const uint8_t* data, size_t bytes, int64_t,
                               const AM_MEDIA_TYPE& type) {
  if (const VIDEOINFOHEADER* vih = VideoHeaderOf(type))
    m_store->OnFrame(data, bytes, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
}

// The callbacks capture this and read m_hwnd when they run, not now, when there is no window yet.
// The member order in the class matters: stores and recorder come before the taps, and the taps
// before m_graph. The graph is therefore destroyed first, while the listeners it was given still
// exist.
Viewer::Viewer(const Setup& setup)
    : m_setup(setup),
      m_script(setup.options),
      m_shown([this] { PostMessageW(m_hwnd, WM_VIEWER_FIRST_FRAME, 0, 0); }),
      m_recorder([this] { PostMessageW(m_hwnd, WM_VIEWER_RECORDING_FULL, 0, 0); }),
      m_cameraTap(&m_recorder, &m_samples),
      m_shownTap(&m_shown),
      m_graph(&m_cameraTap, &m_shownTap) {}

// The constructor is private, hence the plain new. When the window fails, the unique_ptr deletes
// the half-built viewer on the way out.
std::unique_ptr<Viewer> Viewer::Create(const Setup& setup) {
  std::unique_ptr<Viewer> viewer(new Viewer(setup));
  if (!viewer->MakeWindow()) return nullptr;
  viewer->Start();
  return viewer;
}

// DestroyWindow delivers WM_DESTROY and WM_NCDESTROY before it returns, so the shutdown in Handle
// still finds all members alive. If the user closed the window earlier, m_hwnd is already null and
// this step is skipped. The font goes last because the controls use it until they are destroyed.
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
  // A class background given as a system colour must be the colour's index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);  // fails harmlessly when a second viewer registers it again
  // The same structure is reused for the video area, which keeps the instance, cursor and icon set
  // above.
  wc.lpfnWndProc = VideoProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kVideoClass;
  RegisterClassExW(&wc);

  // The status bar's window class has to be registered before the bar is created below.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  m_keys = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_VIEWER_KEYS));
  HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_VIEWER_MENU));
  m_menu = menu;
  // Passing this lets WindowProc attach the object during WM_NCCREATE. Messages sent while the
  // window is being created therefore already reach Handle, before any control exists.
  m_hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"tarvik-view",
                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 760,
                           640, nullptr, menu, instance, this);
  if (!m_hwnd) return false;

  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  // A null font is allowed: the helper below and VideoProc then fall back to the stock GUI font.
  m_font = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
               ? CreateFontIndirectW(&metrics.lfMessageFont)
               : nullptr;
  // Makes one control with a placeholder size; Layout gives it its real place. For a child window
  // the menu argument carries the control's id, which comes back in WM_COMMAND.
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
  // Each row holds label, control, label width and control width. The order here is the order on
  // screen, and it matches the order in which the controls were created, which is what the Tab key
  // follows. Keep the two alike when adding a control.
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
  // The video window also gets this, because VideoProc needs the hint text and the font.
  m_video =
      CreateWindowExW(0, kVideoClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10,
                      m_hwnd, reinterpret_cast<HMENU>(INT_PTR(IDC_VIDEO)), instance, this);
  // Created last on purpose: Layout and UpdateStatus take a non-null m_status as the sign that all
  // the other controls exist.
  m_status =
      CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                      m_hwnd, reinterpret_cast<HMENU>(INT_PTR(IDC_STATUS)), instance, nullptr);
  SetTimer(m_hwnd, kStatusTimer, kStatusMs, nullptr);
  Layout();
  ShowWindow(m_hwnd, m_setup.show);
  UpdateWindow(m_hwnd);
  return true;
}

// Stores the object pointer in the window at WM_NCCREATE and looks it up for every later message.
// A few messages, such as the first WM_GETMINMAXINFO, come before that and go to the default
// handling.
LRESULT CALLBACK Viewer::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<Viewer*>(create->lpCreateParams)->m_hwnd = hwnd;
  }
  auto* self = reinterpret_cast<Viewer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  // This is the last message a window gets. Clearing m_hwnd keeps the destructor from destroying
  // the window again and makes PreTranslate return false. After the closed callback only the local
  // hwnd is used, not the object.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->m_hwnd = nullptr;
    if (self->m_setup.closed) self->m_setup.closed(self->ExitCode());
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self->Handle(msg, wp, lp);
}

// Paints black with the hint centred on it. WS_CLIPCHILDREN on this window keeps the painting out
// of any child window that covers it.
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

// Accelerators go first, because IsDialogMessageW would otherwise consume keys such as Tab, Enter,
// Esc and the arrows for itself.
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
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      // The renderer's window hands its mouse messages on to this one.
      OnMouse(msg, wp);
      return 0;
    case WM_TIMER:
      if (wp == kStatusTimer) {
        if (!m_pixel.empty()) UpdateReadout();  // the frames change under a resting cursor
        UpdateStatus();
      }
      if (wp == kHistogramTimer) CountHistogram();
      // Used as a one-shot timer: it is killed at its first tick, or earlier when the first frame
      // arrives. Only a scripted preview is failed here.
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
      // The first frame settles the preview task and only then is a scripted snapshot taken, since
      // before this moment there is no picture to save.
      KillTimer(m_hwnd, kFirstFrameTimer);
      if (m_script.Wants(Task::kPreview)) TaskDone(Task::kPreview, true, "");
      if (m_script.Wants(Task::kSnapshot)) {
        const bool ok = Snapshot(m_setup.options.snapshot);
        // The message is empty, so TaskDone passes on the result without reporting anything
        // itself.
        TaskDone(Task::kSnapshot, ok, "");
      }
      return 0;
    case WM_VIEWER_RECORDING_FULL:
      StopRecording();
      return 0;
    case WM_ONEPUSH_RESULT:
      // The tag tells the viewer's own requests from results that belong to someone else.
      if (lp == kOnePushTag) OnOnePushResult();
      return 0;
    case WM_CLOSE:
      DestroyWindow(m_hwnd);
      return 0;
    case WM_DESTROY:
      // A recording stopped here is complete with the frames it has.
      m_closing = true;
      // m_closing is set before this, so a task that ends during the shutdown does not post
      // another WM_CLOSE. The parent gets WM_DESTROY before its children are destroyed, so the
      // graph closes below while the video window still exists.
      StopRecording();
      SaveSession();
      KillTimer(m_hwnd, kStatusTimer);
      KillTimer(m_hwnd, kHistogramTimer);
      if (m_histogramWindow) DestroyWindow(m_histogramWindow);
      m_graph.Close();
      return 0;
  }
  return DefWindowProcW(m_hwnd, msg, wp, lp);
}

// The buttons were created with the ids of the menu items, so a click, a menu choice and a
// shortcut all end in the same case. The notification code matters only for the lists, which also
// send codes for opening, closing and focus.
void Viewer::OnCommand(int id, int code) {
  switch (id) {
    case IDC_CAMERA:
      // Selection can be negative, and must be ruled out before the cast to size_t would turn it
      // into a huge index.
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
      // With an empty list m_cameraIndex points at nothing, hence the check before the name is
      // read.
      RefreshCameras(m_cameras.empty() ? "" : Narrow(m_cameras[m_cameraIndex].name), false);
      return;
    case IDM_ABOUT:
      About();
      return;
    case IDM_HISTOGRAM:
      ToggleHistogram();
      return;
    case IDM_ZOOM_FIT:
    case IDM_ZOOM_1:
    case IDM_ZOOM_2:
    case IDM_ZOOM_4:
    case IDM_ZOOM_8:
      // The zoom ids must be consecutive and in the order of the Zoom values, because the
      // difference is used directly as the value.
      SetZoom(static_cast<Zoom>(id - IDM_ZOOM_FIT));
      return;
    case IDM_FULL_SCREEN:
      ToggleFullScreen();
      return;
    case IDM_LEAVE_FULL_SCREEN:
      // Does nothing in a normal window, so this command can leave full screen but not enter it.
      if (m_fullScreen) ToggleFullScreen();
      return;
  }
}

// Total width of each group, with 4 pixels between label and control. The camera group takes 48 +
// 190 + 4 = 242, while a button without a label takes just its own 118 or 76. Layout must use the
// same 4 when it places the control.
std::vector<int32_t> Viewer::GroupWidths() const {
  std::vector<int32_t> widths;
  for (const Group& g : m_groups)
    widths.push_back(g.labelWidth + g.controlWidth + (g.label ? 4 : 0));
  return widths;
}

// Runs the same flow as Layout, so the height foreseen for a width is the one Layout will use.
int Viewer::ControlsHeight(int width) {
  return FlowLayout(GroupWidths(), width, kRowHeight, kGap).height;
}

void Viewer::Layout() {
  // WM_SIZE can arrive during CreateWindowExW, before the controls are made.
  if (!m_status) return;
  RECT rc;
  GetClientRect(m_hwnd, &rc);
  // Full screen: the video alone.
  const Flow flow = m_fullScreen ? Flow{} : FlowLayout(GroupWidths(), rc.right, kRowHeight, kGap);
  for (size_t i = 0; i < m_groups.size(); ++i) {
    const Group& g = m_groups[i];
    for (HWND w : {g.label, g.control})
      if (w) ShowWindow(w, m_fullScreen ? SW_HIDE : SW_SHOWNA);
    // No flow was computed for full screen, so the loop must not go on to flow.places.
    if (m_fullScreen) continue;
    const Rect& p = flow.places[i];
    if (g.label) MoveWindow(g.label, p.x, p.y, g.labelWidth, kRowHeight, TRUE);
    // In the camera group the list starts 48 + 4 = 52 pixels after the group's left edge.
    const int x = p.x + (g.label ? g.labelWidth + 4 : 0);
    // The labelled controls are drop-down lists, whose height includes the open list.
    MoveWindow(g.control, x, p.y, g.controlWidth, g.label ? 240 : kRowHeight, TRUE);
  }
  ShowWindow(m_status, m_fullScreen ? SW_HIDE : SW_SHOWNA);
  // On WM_SIZE the status bar moves itself to the bottom of its parent, so its rectangle is read
  // only afterwards.
  SendMessageW(m_status, WM_SIZE, 0, 0);
  RECT status;
  GetWindowRect(m_status, &status);
  const int statusHeight = m_fullScreen ? 0 : status.bottom - status.top;
  // The video gets what is left. With a client height of 500, controls of 60 and a bar of 22, that
  // is 418; in a very low window it stops at 0 instead of going negative.
  const int videoHeight = std::max<int>(0, rc.bottom - flow.height - statusHeight);
  MoveWindow(m_video, 0, flow.height, rc.right, videoHeight, TRUE);
  PlaceView(rc.right, videoHeight);
  UpdateStatus();  // its parts follow the width
  // Controls that moved leave their old pixels where nothing paints over them (a shrink left
  // "Bayershot"): the window and every control are drawn again.
  RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Resizes the window so its client area suits the video, within the monitor's work area. Maximized
// and full-screen windows are left alone, as is a stream without a known width.
void Viewer::FitWindowToVideo() {
  const StreamInfo& s = m_graph.Stream();
  if (!m_graph.IsShowing() || IsZoomed(m_hwnd) || m_fullScreen || s.width <= 0) return;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  // Adjusting an empty rectangle yields the thickness of borders, caption and menu. If it comes
  // back as {-8, -51, 8, 8}, the frame takes 16 by 59, and a work area of 1920 by 1040 leaves 1904
  // by 981 for the client.
  RECT frame = {0, 0, 0, 0};
  const DWORD style = DWORD(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
  AdjustWindowRectEx(&frame, style, TRUE, DWORD(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE)));
  const int maxWidth = (monitor.rcWork.right - monitor.rcWork.left) - (frame.right - frame.left);
  const int maxHeight = (monitor.rcWork.bottom - monitor.rcWork.top) - (frame.bottom - frame.top);
  RECT status;
  GetWindowRect(m_status, &status);
  // The width comes first because the number of control rows depends on it. A 160 pixel video
  // still gets 360, and one wider than the screen allows gets maxWidth.
  const int width = std::min(std::max<int>(s.width, kMinWidth), maxWidth);
  const Size client = ClientSizeFor(s.width, s.height, ControlsHeight(width),
                                    status.bottom - status.top, kMinWidth, maxWidth, maxHeight);
  RECT want = {0, 0, client.width, client.height};
  AdjustWindowRectEx(&want, style, TRUE, DWORD(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE)));
  SetWindowPos(m_hwnd, nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Windows sends WM_SIZE only when the size really changes, so the layout is also done here.
  Layout();
}

// Brings lists, enabled states and the Record captions in line with the graph, the session and the
// recorder. Setting a list's selection from code sends no CBN_SELCHANGE, so this does not loop
// back through OnCommand.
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
  // Entry 0 is "Off", so pattern 2 is entry 3.
  SendMessageW(m_bayer, CB_SETCURSEL, b.on ? b.pattern + 1 : 0, 0);
  SendMessageW(m_kernel, CB_SETCURSEL, WPARAM(tarvik::KernelPosition(b.kernel)), 0);
  const bool showing = m_graph.IsShowing();
  const bool mosaic = showing && tarvik::IsMosaic(m_graph.Stream().kind);
  for (HWND w : {m_format, m_size, m_rate, m_cameraPages, m_streamPage}) EnableWindow(w, open);
  // Pattern, kernel and white balance apply only to a mosaic stream that is being shown.
  EnableWindow(m_bayer, mosaic);
  EnableWindow(m_kernel, mosaic);
  EnableWindow(m_onePush, mosaic);
  EnableWindow(m_codecPage, showing && m_graph.CodecSettings());
  EnableWindow(m_snapshot, showing);
  // Stays enabled during a recording even when nothing is shown, so the recording can still be
  // stopped.
  EnableWindow(m_record, showing || m_recorder.Active());
  const bool recording = m_recorder.Active();
  SetWindowTextW(m_record, recording ? L"Stop" : L"Record");
  ModifyMenuW(GetMenu(m_hwnd), IDM_RECORD, MF_BYCOMMAND | MF_STRING, IDM_RECORD,
              recording ? L"Stop &Recording\tCtrl+R" : L"&Record\tCtrl+R");
  UpdateStatus();
}

// Gathers the state into a StatusInfo, lets StatusParts word it, then sizes the bar's parts to the
// texts. It runs on the timer and after each layout or control update.
void Viewer::UpdateStatus() {
  if (!m_status) return;
  if (m_graph.IsShowing())
    m_rateMeter.Add(GetTickCount(), m_recorder.FramesSeen());
  else
    m_rateMeter.Reset();
  StatusInfo info;
  if (!m_cameras.empty() && m_graph.IsOpen()) info.device = Narrow(m_cameras[m_cameraIndex].name);
  const StreamInfo& s = m_graph.Stream();
  if (m_graph.IsShowing()) {
    info.format = s.formatName;
    info.width = s.width;
    info.height = s.height;
    info.fps = m_rateMeter.Rate();
    // FramesSeen keeps counting across streams: with 1500 seen and 1200 at the start of this
    // stream, 300 are shown.
    info.frames = m_recorder.FramesSeen() - m_framesAtStart;
    info.dropped = m_graph.DroppedFrames();
  }
  // -1 stands for no recording, which keeps it apart from a recording that has 0 frames so far.
  info.recorded = m_recorder.Active() ? m_recorder.Recorded() : -1;
  info.whiteBalance = m_whiteBalance;
  info.note = m_note;
  info.pixel = m_pixel;
  const std::vector<std::string> parts = StatusParts(info);
  // Each part as wide as its text, in the bar's font, within the bar's width.
  std::vector<int32_t> needed;
  HDC dc = GetDC(m_status);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(m_status, WM_GETFONT, 0, 0)));
  for (const std::string& part : parts) {
    SIZE extent = {0, 0};
    const std::wstring text = Wide(part);
    // An empty part needs no room, not even the margin; a text 84 pixels wide asks for 84 + 16 =
    // 100.
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    needed.push_back(text.empty() ? 0 : extent.cx + kStatusMargin);
  }
  SelectObject(dc, old);
  ReleaseDC(m_status, dc);
  RECT bar;
  GetClientRect(m_status, &bar);
  const int grip = GetSystemMetrics(SM_CXVSCROLL);  // the size grip at the right end
  const std::vector<int32_t> edges =
      StatusPartEdges(needed, std::max<int32_t>(0, bar.right - grip));
  // SB_SETPARTS expects the right edge of each part as an int, so these are edges in spite of the
  // name.
  std::vector<int> widths(edges.begin(), edges.end());
  SendMessageW(m_status, SB_SETPARTS, WPARAM(widths.size()),
               reinterpret_cast<LPARAM>(widths.data()));
  for (size_t i = 0; i < parts.size(); ++i)
    SendMessageW(m_status, SB_SETTEXTW, WPARAM(i),
                 reinterpret_cast<LPARAM>(Wide(parts[i]).c_str()));
}

void Viewer::About() {
  DialogBoxW(m_setup.instance, MAKEINTRESOURCEW(IDD_VIEWER_ABOUT), m_hwnd, AboutProc);
}

// With the exit option the text goes to stderr, because a message box would hold up a scripted run
// until somebody answered it.
void Viewer::Report(const std::string& text) {
  if (m_setup.options.exit) {
    std::fprintf(stderr, "tarvik-view: %s\n", text.c_str());
    std::fflush(stderr);
    return;
  }
  ShowMessage(m_hwnd, text, MessageKind::kError);
}

// Records a task's result and closes the viewer once the script is finished. WM_CLOSE is posted
// rather than sent, so the caller completes its work before the window is destroyed.
void Viewer::TaskDone(Task task, bool ok, const std::string& message) {
  if (!ok && !message.empty()) Report(message);
  m_script.Done(task, ok, message);
  if (m_script.Finished() && !m_closing) PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
}

// Writes the session's values under the current user's key, unless the options rule it out. If the
// key cannot be opened, nothing is saved and closing goes on.
void Viewer::SaveSession() {
  if (!SavesSession(m_setup.options)) return;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSessionKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  for (const auto& [name, text] : SessionValues(m_session))
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
  RegCloseKey(key);
}

}  // namespace viewer
