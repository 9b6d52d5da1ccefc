// tarvik-view on the simulated camera, in the system's filter graph and property frame: the
// window driven by its messages in this process (so that its graph can be looked into), and
// tarvik-view.exe driven by its command line as a script would.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
// After windows.h.
#include <commctrl.h>
#include <wincodec.h>

#include "converter.h"
#include "messages.h"
#include "recording.h"
#include "resource.h"
#include "simcam.h"
#include "tool_expect.h"
#include "utf.h"
#include "viewer_version.h"
#include "viewer_window.h"
#include "window_picture.h"

namespace wt {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr wchar_t kCamera[] = SIMCAM_FRIENDLY_NAME;
constexpr int kStreamPageFormatList = 3003;  // the stream page's format list

// A folder of its own for each test's files (a Windows path), removed afterwards.
class Scratch {
 public:
  Scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("viewer-") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Dir() const { return dir_.string(); }

 private:
  fs::path dir_;
};

int Register(const char* module, bool unregister = false) {
  return Regsvr32Module(Option(module), unregister);
}

// tarvik.ax, solmet.ax and simcam.ax registered, as the setup program leaves them.
void RegisterModules() {
  static bool done = false;
  if (done) return;
  for (const char* module : {"tarvik", "solmet", "simcam"})
    ASSERT_EQ(Register(module), 0) << module;
  done = true;
}

// The viewer's window in this thread, its message boxes taken as texts.
struct Window {
  std::vector<std::string> messages;
  std::unique_ptr<viewer::Viewer> v;

  explicit Window(const viewer::Options& options) {
    viewer::SetMessageHook([this](const std::string& text) { messages.push_back(text); });
    viewer::Viewer::Setup setup;
    setup.instance = GetModuleHandleW(nullptr);
    setup.options = options;
    setup.show = SW_SHOWNORMAL;
    v = viewer::Viewer::Create(setup);
  }
  ~Window() {
    v.reset();
    viewer::SetMessageHook(nullptr);
  }
  HWND Hwnd() const { return v->Window(); }
  void Command(int id) { SendMessageW(Hwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // Chooses the entry of a list of the window as a user would.
  bool Choose(int listId, const std::wstring& entry) {
    HWND list = GetDlgItem(Hwnd(), listId);
    const LRESULT i =
        SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(entry.c_str()));
    if (i == CB_ERR) return false;
    SendMessageW(list, CB_SETCURSEL, WPARAM(i), 0);
    SendMessageW(Hwnd(), WM_COMMAND, MAKEWPARAM(listId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    return true;
  }
  std::vector<std::wstring> Entries(int listId) {
    HWND list = GetDlgItem(Hwnd(), listId);
    std::vector<std::wstring> entries;
    const LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      wchar_t text[256] = L"";
      SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      entries.push_back(text);
    }
    return entries;
  }
  std::wstring StatusPart(int part) {
    wchar_t text[256] = L"";
    SendMessageW(GetDlgItem(Hwnd(), IDC_STATUS), SB_GETTEXTW, WPARAM(part),
                 reinterpret_cast<LPARAM>(text));
    return text;
  }
  // Frames went by after now.
  bool Streams(int64_t frames = 3) {
    const int64_t start = v->FramesSeen();
    return PumpUntil([&] { return v->FramesSeen() >= start + frames; }, 10000);
  }
};

viewer::Options Camera(const char* format, const char* size) {
  viewer::Options o;
  o.device = Narrow(kCamera);
  o.format = format;
  std::sscanf(size, "%dx%d", &o.width, &o.height);
  return o;
}

// Class identifiers of the filters in a graph.
std::vector<CLSID> FilterClasses(IGraphBuilder* graph) {
  std::vector<CLSID> classes;
  ComPtr<IEnumFilters> filters;
  if (!graph || FAILED(graph->EnumFilters(filters.Put()))) return classes;
  IBaseFilter* f = nullptr;
  while (filters->Next(1, &f, nullptr) == S_OK) {
    ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Adopt(f);
    CLSID clsid = GUID_NULL;
    filter->GetClassID(&clsid);
    classes.push_back(clsid);
  }
  return classes;
}
// The first filter in the graph with interface iid, in *found: S_OK, E_NOINTERFACE when no
// filter has it, or the graph's error.
template <class Interface>
HRESULT FindFilterWith(IGraphBuilder* graph, REFIID iid, ComPtr<Interface>* found) {
  ComPtr<IEnumFilters> filters;
  HRESULT hr = graph->EnumFilters(filters.Put());
  if (FAILED(hr)) return hr;
  IBaseFilter* f = nullptr;
  while (!*found && filters->Next(1, &f, nullptr) == S_OK) {
    ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Adopt(f);
    filter.As(iid, found);
  }
  return *found ? S_OK : E_NOINTERFACE;
}
bool Has(const std::vector<CLSID>& classes, const CLSID& clsid) {
  return std::find(classes.begin(), classes.end(), clsid) != classes.end();
}

// The camera's connection: subtype and size.
struct Connection {
  GUID subtype = GUID_NULL;
  LONG width = 0, height = 0;
};
Connection ConnectionOf(IPin* pin) {
  Connection c;
  AM_MEDIA_TYPE mt = {};
  if (FAILED(pin->ConnectionMediaType(&mt))) return c;
  c.subtype = mt.subtype;
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    c.width = vih->bmiHeader.biWidth;
    c.height = vih->bmiHeader.biHeight;
  }
  CoTaskMemFree(mt.pbFormat);
  if (mt.pUnk) mt.pUnk->Release();
  return c;
}

// Each frame of a recording as the core converts it with the recording's settings.
std::vector<Bytes> Converted(const std::string& sidecar) {
  std::vector<Bytes> frames;
  std::string error;
  auto reader = recording::Reader::Open(sidecar, &error);
  EXPECT_TRUE(reader) << error;
  if (!reader) return frames;
  const recording::Format& f = reader->GetFormat();
  tarvik::Settings s;
  s.nDataBits = f.dataBits == 8 ? 10 : f.dataBits;
  if (f.bayer) {
    s.bConvert = 1;
    s.nPattern = f.bayer->pattern;
    s.nAlgorithm = f.bayer->kernel;
    s.nRGain = f.bayer->gains[0];
    s.nGGain = f.bayer->gains[1];
    s.nBGain = f.bayer->gains[2];
  }
  tarvik::ConverterState state;
  state.ApplySettings(s);
  state.SetInputKind(f.kind);
  EXPECT_TRUE(state.SetFrameSize(f.width, f.height));
  Bytes raw(size_t(f.frameBytes));
  for (int64_t i = 0; i < reader->Frames(); ++i) {
    EXPECT_TRUE(reader->ReadFrame(i, raw.data(), &error)) << error;
    Bytes out(size_t(tarvik::OutputFrameBytes(f.width, f.height)));
    EXPECT_EQ(state.ConvertFrame(raw.data(), raw.size(), out.data(), out.size()), out.size());
    frames.push_back(std::move(out));
  }
  return frames;
}

// Which of the frames equals this one, -1 for none.
int IndexOf(const std::vector<Bytes>& frames, const Bytes& frame) {
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i] == frame) return int(i);
  return -1;
}

// ---- the property frame, from a helper thread while the window's thread shows it ----

// The visible top-level window of the thread other than `except`.
struct FrameSearch {
  HWND except, found;
};
BOOL CALLBACK OtherVisibleWindow(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<FrameSearch*>(lp);
  if (hwnd == s->except || !IsWindowVisible(hwnd)) return TRUE;
  s->found = hwnd;
  return FALSE;
}
HWND WaitForFrameOf(DWORD thread, HWND except) {
  FrameSearch search = {except, nullptr};
  for (int i = 0; i < 100 && !search.found; ++i) {
    Sleep(100);
    EnumThreadWindows(thread, OtherVisibleWindow, LPARAM(&search));
  }
  return search.found;
}

// Sends the command that opens a property frame; look() runs on another thread with the
// frame's window (null when none came), then the frame is closed.
void WithFrame(Window& w, int command, const std::function<void(HWND)>& look) {
  const DWORD self = GetCurrentThreadId();
  std::thread helper([&] {
    HWND frame = WaitForFrameOf(self, w.Hwnd());
    if (frame) Sleep(300);  // let it paint
    look(frame);
    if (frame) PostMessageW(frame, WM_CLOSE, 0, 0);
  });
  w.Command(command);
  helper.join();
}

void Picture(HWND hwnd, const std::string& option, bool whole) {
  const std::string path = Option(option);
  if (path.empty()) return;
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(400);
  RECT rc;
  if (whole) {
    // From the menu bar down: without a window manager no caption is drawn above it.
    GetWindowRect(hwnd, &rc);
    MENUBARINFO bar = {};
    bar.cbSize = sizeof bar;
    if (GetMenuBarInfo(hwnd, OBJID_MENU, 0, &bar)) rc.top = bar.rcBar.top;
  } else {
    GetClientRect(hwnd, &rc);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
  }
  std::string error;
  EXPECT_TRUE(SaveScreenPicture(rc, path, &error)) << path << ": " << error;
  std::printf("[ info ] picture: %s\n", path.c_str());
}

// ---- tarvik-view.exe ----

std::wstring Quoted(const std::string& arg) { return L"\"" + files::Wide(arg) + L"\""; }

// A program of the build (tarvik-view.exe, tarvik-convert.exe: the option naming it) started
// with these arguments, its standard output and error going to a file.
class Program {
 public:
  Program(const std::vector<std::string>& args, const std::string& errorFile,
          const char* program = "viewer")
      : errorFile_(errorFile) {
    std::wstring line = Quoted(Narrow(WindowsPath(Option(program))));
    for (const std::string& a : args) line += L" " + Quoted(a);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE err = CreateFileA(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = err;
    si.hStdOutput = err;
    started_ = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                              &pi_) != FALSE;
    CloseHandle(err);
  }
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
    WaitForSingleObject(pi_.hProcess, 10000);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  bool Started() const { return started_; }
  // The exit code, or -1 when it did not end within guardMs.
  int Wait(DWORD guardMs = 60000) {
    DWORD code = DWORD(-1);
    if (started_ && WaitForSingleObject(pi_.hProcess, guardMs) == WAIT_OBJECT_0)
      GetExitCodeProcess(pi_.hProcess, &code);
    return int(code);
  }
  void Kill() { TerminateProcess(pi_.hProcess, 9); }
  // Its main window, once it has one.
  HWND MainWindow() { return wt::ProcessWindow(pi_.dwProcessId, L"TarvikViewer"); }
  // Its standard error, lines ending in \n (the C library writes \r\n).
  std::string Errors() const {
    std::string text;
    if (std::FILE* f = std::fopen(errorFile_.c_str(), "rb")) {
      char buffer[4096];
      size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  }

 private:
  std::string errorFile_;
  PROCESS_INFORMATION pi_ = {};
  bool started_ = false;
};

std::vector<std::string> CameraArgs(const char* format, const char* size) {
  return {"--device", Narrow(kCamera), "--format", format, "--size", size};
}

// The recording's sidecar once it names at least `frames` frames (null after guardMs).
std::unique_ptr<recording::Reader> WaitForFrames(const std::string& sidecar, int64_t frames,
                                                 DWORD guardMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < guardMs; Sleep(100)) {
    std::string error;
    auto reader = recording::Reader::Open(sidecar, &error);
    if (reader && reader->Frames() >= frames) return reader;
  }
  return nullptr;
}

// The remembered session, as the viewer keeps it for this user.
using SessionValues = std::vector<std::pair<std::string, std::string>>;
void WriteSession(const SessionValues& values) {
  RegDeleteTreeA(HKEY_CURRENT_USER, viewer::kSessionKey);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, viewer::kSessionKey, 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const auto& [name, text] : values)
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
  RegCloseKey(key);
}
std::string SessionValue(const char* name) {
  char text[1024] = "";
  DWORD bytes = sizeof text - 1;
  if (RegGetValueA(HKEY_CURRENT_USER, viewer::kSessionKey, name, RRF_RT_REG_SZ, nullptr, text,
                   &bytes) != ERROR_SUCCESS)
    return "";
  return text;
}
const SessionValues kUsersSession = {
    {"Device", Narrow(kCamera)}, {"Format", "Y800"}, {"Width", "640"},
    {"Height", "480"},           {"Bayer", "RG/GB"}, {"Kernel", "5x5"}};
// What of kUsersSession is stored now, as "Name=value" lines.
std::string StoredSession() {
  std::string text;
  for (const auto& [name, value] : kUsersSession)
    text += name + "=" + SessionValue(name.c_str()) + "\n";
  return text;
}
std::string Lines(const SessionValues& values) {
  std::string text;
  for (const auto& [name, value] : values) text += name + "=" + value + "\n";
  return text;
}

// ---- the window ----

// First in the program: no camera is registered yet in the fresh prefix.
TEST(ViewerWindow, WithoutACameraSaysSoAndKeepsRunning) {
  Register("simcam", true);
  viewer::Options none;
  Window w(none);
  ASSERT_TRUE(w.v);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0],
            "No camera was found. Connect a camera, then choose Refresh Camera List (F5) in the "
            "Camera menu.");
  EXPECT_EQ(w.StatusPart(0), L"No camera");
  Scratch scratch;
  Program program({"--snapshot", scratch.Path("a.png"), "--exit"}, scratch.Path("errors.txt"));
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.Wait(), 1);
  EXPECT_EQ(program.Errors(),
            "tarvik-view: No camera was found. Connect a camera, then choose "
            "Refresh Camera List (F5) in the Camera menu.\n");
  EXPECT_FALSE(fs::exists(scratch.Path("a.png")));
  EXPECT_TRUE(w.Entries(IDC_CAMERA).empty());
  // Nothing to save or record; no crash, a message each.
  w.Command(IDM_SNAPSHOT);
  w.Command(IDM_RECORD);
  EXPECT_EQ(w.messages.size(), 3u);
  // The camera comes: the list is refreshed with F5's command.
  RegisterModules();
  w.Command(IDM_REFRESH);
  EXPECT_EQ(w.Entries(IDC_CAMERA), std::vector<std::wstring>{kCamera});
  EXPECT_TRUE(w.Streams());
  // Met for the first time, the camera shows what it is set to (its first mode is Y444).
  EXPECT_EQ(w.StatusPart(1), L"Y800 640x480");
}

TEST(ViewerWindow, PreviewsEachKindWithTheCodecInTheGraph) {
  RegisterModules();
  Scratch scratch;
  viewer::Options o = Camera("Y800", "640x480");
  o.pattern = tarvik::kRG_GB;
  o.kernel = tarvik::kKernel5x5;
  o.folder = scratch.Dir();
  Window w(o);
  ASSERT_TRUE(w.v);
  EXPECT_TRUE(w.messages.empty()) << w.messages[0];
  EXPECT_EQ(w.Entries(IDC_CAMERA), std::vector<std::wstring>{kCamera});
  EXPECT_EQ(w.Entries(IDC_FORMAT),
            (std::vector<std::wstring>{L"Y800", L"Y422", L"RGB24", L"Y411", L"Y160", L"Y444"}));
  ASSERT_TRUE(w.Streams());
  EXPECT_EQ(w.StatusPart(0), kCamera);
  EXPECT_EQ(w.StatusPart(1), L"Y800 640x480");
  PumpFor(1100);  // the status bar measures the rate
  Picture(w.Hwnd(), "picture", true);

  const struct {
    const wchar_t* format;
    const char* fourcc;  // null: RGB24
    LONG width, height;
  } kinds[] = {{L"Y800", "Y800", 640, 480}, {L"Y411", "Y411", 640, 480},
               {L"Y422", "Y422", 640, 480}, {L"Y444", "Y444", 160, 120},
               {L"Y160", "Y160", 640, 480}, {L"RGB24", nullptr, 640, 480}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(Narrow(k.format));
    ASSERT_TRUE(w.Choose(IDC_FORMAT, k.format));
    EXPECT_TRUE(w.messages.empty()) << w.messages.back();
    ASSERT_TRUE(w.Streams());
    const std::vector<CLSID> classes = FilterClasses(w.v->Graph().Graph());
    EXPECT_TRUE(Has(classes, CLSID_SimCamera));
    EXPECT_TRUE(Has(classes, CLSID_VideoRenderer));
    EXPECT_EQ(Has(classes, CLSID_YuvCodec), k.fourcc != nullptr);
    const Connection c = ConnectionOf(w.v->Graph().CapturePin());
    EXPECT_TRUE(c.subtype == (k.fourcc ? FourccSubtype(k.fourcc) : MEDIASUBTYPE_RGB24));
    EXPECT_EQ(c.width, k.width);
    // The shown frame, saved under an automatic name, is a colour picture of that size.
    w.Command(IDM_SNAPSHOT);
    ASSERT_FALSE(w.v->LastSnapshot().empty());
    const wt::Picture pic = ReadPicture(w.v->LastSnapshot(), GUID_ContainerFormatPng);
    ASSERT_EQ(pic.error, "");
    EXPECT_EQ(LONG(pic.width), k.width);
    EXPECT_EQ(LONG(pic.height), k.height);
    EXPECT_EQ(w.v->LastSnapshot().rfind(scratch.Dir() + "\\tarvik-", 0), 0u) << w.v->LastSnapshot();
    const bool mosaic = std::wstring(k.format) == L"Y800" || std::wstring(k.format) == L"Y160";
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(w.Hwnd(), IDC_BAYER)) != FALSE, mosaic);
  }
  EXPECT_TRUE(w.messages.empty()) << w.messages.back();
}

// Snapshots taken while recording: each is the core's conversion of one of the recorded frames.
TEST(ViewerWindow, SnapshotsAreTheCoresConversionOfRecordedFrames) {
  RegisterModules();
  Scratch scratch;
  for (const char* format : {"Y800", "Y422"}) {
    SCOPED_TRACE(format);
    viewer::Options o = Camera(format, "640x480");
    o.pattern = tarvik::kRG_GB;
    o.kernel = tarvik::kKernel5x5;
    o.folder = scratch.Dir();
    Window w(o);
    ASSERT_TRUE(w.Streams());
    w.Command(IDM_RECORD);
    ASSERT_TRUE(w.v->IsRecording());
    std::vector<std::string> shots;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(w.Streams(2));
      w.Command(IDM_SNAPSHOT);
      shots.push_back(w.v->LastSnapshot());
    }
    ASSERT_TRUE(w.Streams(2));
    w.Command(IDM_RECORD);
    EXPECT_FALSE(w.v->IsRecording());
    EXPECT_TRUE(w.messages.empty()) << w.messages.back();

    std::vector<Bytes> shown;
    for (const Bytes& frame : Converted(w.v->LastRecording() + ".json"))
      shown.push_back(tool_expect::FlipToRgb(frame.data(), 640, 480));
    ASSERT_GE(shown.size(), 7u);
    int last = -1;
    for (const std::string& shot : shots) {
      const wt::Picture pic = ReadPicture(shot, GUID_ContainerFormatPng);
      ASSERT_EQ(pic.error, "");
      const int i = IndexOf(shown, pic.rgb);
      EXPECT_GT(i, last) << shot << " is no later recorded frame's conversion";
      last = i;
    }
  }
}

TEST(ViewerWindow, OpensEachPageInThePropertyFrameAndClosesIt) {
  RegisterModules();
  viewer::Options o = Camera("Y800", "640x480");
  o.pattern = tarvik::kRG_GB;
  o.kernel = tarvik::kKernel5x5;
  Window w(o);
  ASSERT_TRUE(w.Streams());
  const struct {
    int command;
    int control;          // a control of the page (0: by text)
    const wchar_t* text;  // ... or its text
    const char* picture;  // the picture of the window with the page over it
  } pages[] = {{IDM_CAMERA_PAGES, 0, L"Enable Trigger", "page-picture"},
               {IDM_STREAM_PAGE, kStreamPageFormatList, nullptr, nullptr},
               {IDM_CODEC_PAGE, 0, L"Bayer Pattern Convert", nullptr}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.command);
    bool framed = false, found = false;
    WithFrame(w, p.command, [&](HWND frame) {
      framed = frame != nullptr;
      found = frame && FindControl(frame, p.control, p.text) != nullptr;
      if (found && p.picture) {
        // Wine places the frame at the screen's corner: over the video, as Windows would.
        RECT rc;
        GetWindowRect(w.Hwnd(), &rc);
        SetWindowPos(frame, nullptr, rc.left + 200, rc.top + 70, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Picture(w.Hwnd(), p.picture, true);
      }
    });
    EXPECT_TRUE(framed) << "no property frame";
    EXPECT_TRUE(found) << "not the page asked for";
    EXPECT_TRUE(w.messages.empty()) << w.messages.back();
    EXPECT_TRUE(w.Streams()) << "the preview does not go on after the page";
  }
}

// A format chosen on the stream page: the preview stops while the page is open and shows the
// new format when it closes.
TEST(ViewerWindow, TheStreamPagesFormatIsFollowedByThePreview) {
  RegisterModules();
  viewer::Options o = Camera("Y800", "640x480");
  o.saveSession = true;
  Window w(o);
  ASSERT_TRUE(w.Streams());
  bool chosen = false;
  WithFrame(w, IDM_STREAM_PAGE, [&](HWND frame) {
    HWND list = frame ? FindControl(frame, kStreamPageFormatList, nullptr) : nullptr;
    const LRESULT i =
        list ? SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(L"Y422"))
             : CB_ERR;
    if (i == CB_ERR) return;
    SendMessageW(list, CB_SETCURSEL, WPARAM(i), 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(kStreamPageFormatList, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    chosen = true;
    Sleep(300);
  });
  ASSERT_TRUE(chosen) << "the stream page's format list has no Y422";
  EXPECT_TRUE(w.messages.empty()) << w.messages.back();
  ASSERT_TRUE(w.Streams());
  const Connection c = ConnectionOf(w.v->Graph().CapturePin());
  EXPECT_TRUE(c.subtype == FourccSubtype("Y422"));
  EXPECT_TRUE(Has(FilterClasses(w.v->Graph().Graph()), CLSID_YuvCodec));
  EXPECT_EQ(w.StatusPart(1),
            L"Y422 " + std::to_wstring(c.width) + L"x" + std::to_wstring(c.height));
  const std::vector<std::wstring> formats = w.Entries(IDC_FORMAT);
  const int selected = int(SendMessageW(GetDlgItem(w.Hwnd(), IDC_FORMAT), CB_GETCURSEL, 0, 0));
  ASSERT_GE(selected, 0);
  EXPECT_EQ(formats[size_t(selected)], L"Y422");

  // The next session starts where this one ended.
  w.v.reset();
  Window next(viewer::Options{});
  ASSERT_TRUE(next.Streams());
  const Connection again = ConnectionOf(next.v->Graph().CapturePin());
  EXPECT_TRUE(again.subtype == FourccSubtype("Y422"));
  EXPECT_EQ(again.width, c.width);
}

// The Bayer and kernel lists and "White balance once" reach the codec; the one-push result
// comes back to the window as WM_ONEPUSH_RESULT and shows in the status bar.
TEST(ViewerWindow, QuickControlsSetTheCodecAndWhiteBalanceOnceReportsItsGains) {
  RegisterModules();
  viewer::Options o = Camera("Y800", "640x480");
  o.pattern = -1;  // off
  o.kernel = tarvik::kKernel3x3;
  o.saveSession = true;
  Window w(o);
  ASSERT_TRUE(w.Streams());
  ComPtr<IYuvCodecSettings> settings = w.v->Graph().CodecSettings();
  ASSERT_TRUE(settings);
  INT32 bits = 0;
  CodecSettings s = {};
  ASSERT_EQ(settings->GetSettings(&bits, &s), S_OK);
  EXPECT_EQ(s.bConvert, 0);
  ASSERT_TRUE(w.Choose(IDC_BAYER, L"GR/BG"));
  ASSERT_TRUE(w.Choose(IDC_KERNEL, L"5x5"));
  ASSERT_EQ(settings->GetSettings(&bits, &s), S_OK);
  EXPECT_EQ(s.bConvert, 1);
  EXPECT_EQ(s.nPattern, tarvik::kGR_BG);
  EXPECT_EQ(s.nAlgorithm, tarvik::kKernel5x5);
  ASSERT_TRUE(w.Choose(IDC_KERNEL, L"directional"));
  ASSERT_EQ(settings->GetSettings(&bits, &s), S_OK);
  EXPECT_EQ(s.nAlgorithm, tarvik::kKernelDirectional);
  ASSERT_TRUE(w.Choose(IDC_BAYER, L"RG/GB"));  // the camera's own mosaic
  EXPECT_TRUE(w.Streams());

  w.Command(IDM_ONE_PUSH);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w.Hwnd(), IDM_ONE_PUSH))) << "enabled while it runs";
  ASSERT_TRUE(PumpUntil([&] { return w.StatusPart(5).rfind(L"white balance R", 0) == 0; }, 10000))
      << Narrow(w.StatusPart(5));
  ASSERT_EQ(settings->GetSettings(&bits, &s), S_OK);
  EXPECT_EQ(s.bOnePush, 0);
  // The scene's light is bluish: red goes up, blue down.
  EXPECT_GT(s.nRGain, 100);
  EXPECT_LT(s.nBGain, 100);
  char expected[96];
  std::snprintf(expected, sizeof expected, "white balance R %.2f G %.2f B %.2f", s.nRGain / 100.0,
                s.nGGain / 100.0, s.nBGain / 100.0);
  EXPECT_EQ(Narrow(w.StatusPart(5)), expected);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w.Hwnd(), IDM_ONE_PUSH)));
  EXPECT_TRUE(w.messages.empty()) << w.messages.back();

  // The gains are in sight in the window's width (the parts once ended at 900 px).
  HWND bar = GetDlgItem(w.Hwnd(), IDC_STATUS);
  RECT barRect, part;
  GetClientRect(bar, &barRect);
  ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, 5, reinterpret_cast<LPARAM>(&part)));
  HDC dc = GetDC(bar);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)));
  SIZE extent = {};
  const std::wstring gains = w.StatusPart(5);
  GetTextExtentPoint32W(dc, gains.c_str(), int(gains.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(bar, dc);
  EXPECT_LE(part.right, barRect.right) << "the white balance lies beyond the bar";
  EXPECT_GE(part.right - part.left, extent.cx) << "the white balance is cut";

  // The next plain start has the same white balance (it was forgotten).
  w.v.reset();
  Window next(viewer::Options{});
  ASSERT_TRUE(next.Streams());
  ComPtr<IYuvCodecSettings> again = next.v->Graph().CodecSettings();
  ASSERT_TRUE(again);
  CodecSettings t = {};
  ASSERT_EQ(again->GetSettings(&bits, &t), S_OK);
  EXPECT_EQ(t.nRGain, s.nRGain);
  EXPECT_EQ(t.nGGain, s.nGGain);
  EXPECT_EQ(t.nBGain, s.nBGain);
  EXPECT_EQ(t.nPattern, tarvik::kRG_GB);
}

// The window takes the video's size, keeps its proportions when resized, has its shortcuts
// and an About box with the version.
TEST(ViewerWindow, BehavesAsAWindowsProgram) {
  RegisterModules();
  Window w(Camera("Y800", "640x480"));
  ASSERT_TRUE(w.Streams());
  ComPtr<IVideoWindow> video;
  ASSERT_EQ(FindFilterWith(w.v->Graph().Graph(), IID_IVideoWindow, &video), S_OK);
  ASSERT_TRUE(video);
  long x = 0, y = 0, width = 0, height = 0;
  ASSERT_EQ(video->GetWindowPosition(&x, &y, &width, &height), S_OK);
  EXPECT_EQ(width, 640) << "the window shows the video at its own size";
  EXPECT_EQ(height, 480);
  SetWindowPos(w.Hwnd(), nullptr, 0, 0, 500, 500, SWP_NOMOVE | SWP_NOZORDER);
  PumpPending();
  ASSERT_EQ(video->GetWindowPosition(&x, &y, &width, &height), S_OK);
  EXPECT_LT(width, 500);
  EXPECT_NEAR(double(width) / double(height), 4.0 / 3.0, 0.02);

  // The shortcuts of snapshot and record.
  HACCEL keys = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_VIEWER_KEYS));
  ASSERT_TRUE(keys);
  std::vector<ACCEL> table(size_t(CopyAcceleratorTableW(keys, nullptr, 0)));
  CopyAcceleratorTableW(keys, table.data(), int(table.size()));
  auto command = [&](WORD key, BYTE modifiers) {
    for (const ACCEL& a : table)
      if (a.key == key && (a.fVirt & ~FNOINVERT) == (FVIRTKEY | modifiers)) return int(a.cmd);
    return 0;
  };
  EXPECT_EQ(command('S', FCONTROL), IDM_SNAPSHOT);
  EXPECT_EQ(command('R', FCONTROL), IDM_RECORD);
  EXPECT_EQ(command(VK_F1, 0), IDM_ABOUT);

  std::wstring about;
  WithFrame(w, IDM_ABOUT, [&](HWND box) {
    if (HWND text = box ? GetDlgItem(box, IDC_ABOUT_TEXT) : nullptr) about = WindowText(text);
  });
  EXPECT_EQ(about.rfind(L"tarvik-view " TARVIK_VERSION_TEXT, 0), 0u) << Narrow(about);
}

// ---- the program, as a script runs it ----

// A scripted snapshot and a 30-frame recording: tarvik-convert turns the recording into the
// pixels the snapshot shows.
TEST(ViewerProgram, ARecordingConvertsToThePixelsOfItsSnapshot) {
  RegisterModules();
  Scratch scratch;
  std::vector<std::string> args = CameraArgs("Y800", "640x480");
  for (const char* a : {"--bayer", "RG/GB", "--kernel", "5x5", "--exit", "--frames", "30"})
    args.push_back(a);
  for (const std::string& a : {std::string("--snapshot"), scratch.Path("shot.png"),
                               std::string("--record"), scratch.Path("rec")})
    args.push_back(a);
  Program program(args, scratch.Path("errors.txt"));
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
  EXPECT_EQ(program.Errors(), "");

  std::string error;
  auto reader = recording::Reader::Open(scratch.Path("rec.json"), &error);
  ASSERT_TRUE(reader) << error;
  EXPECT_TRUE(reader->Info().complete);
  ASSERT_EQ(reader->Frames(), 30);
  const recording::Format& f = reader->GetFormat();
  EXPECT_EQ(f.kind, tarvik::kY800);
  ASSERT_TRUE(f.bayer);
  EXPECT_EQ(f.bayer->pattern, tarvik::kRG_GB);
  EXPECT_EQ(f.bayer->kernel, tarvik::kKernel5x5);
  EXPECT_NEAR(f.frameRate, 30.0, 0.01);
  std::vector<int64_t> t;
  ASSERT_TRUE(reader->Timestamps(&t, &error)) << error;
  ASSERT_EQ(t.size(), 30u);
  for (size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i], t[i - 1]) << i;

  // tarvik-convert makes of the recording what the viewer showed.
  Program convert({scratch.Path("rec.json"), scratch.Path("rec-converted.raw")},
                  scratch.Path("convert.txt"), "convert");
  ASSERT_TRUE(convert.Started());
  ASSERT_EQ(convert.Wait(), 0) << convert.Errors();
  std::FILE* file = std::fopen(scratch.Path("rec-converted.raw").c_str(), "rb");
  ASSERT_TRUE(file);
  const size_t frameBytes = size_t(tarvik::OutputFrameBytes(640, 480));
  std::vector<Bytes> shown;
  for (Bytes frame(frameBytes); std::fread(frame.data(), 1, frameBytes, file) == frameBytes;)
    shown.push_back(tool_expect::FlipToRgb(frame.data(), 640, 480));
  std::fclose(file);
  ASSERT_EQ(shown.size(), 30u);
  const wt::Picture pic = ReadPicture(scratch.Path("shot.png"), GUID_ContainerFormatPng);
  ASSERT_EQ(pic.error, "");
  EXPECT_GE(IndexOf(shown, pic.rgb), 0) << "the snapshot is no recorded frame's conversion";
  // The frames differ (the scene moves), so the match says which frame it was.
  EXPECT_NE(shown.front(), shown.back());
}

// Closed while recording, the recording keeps its frames: complete when the window closes,
// usable when the process is killed.
TEST(ViewerProgram, ClosingMidRecordingLeavesAUsableRecording) {
  RegisterModules();
  Scratch scratch;
  for (bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "killed" : "closed");
    const std::string name = scratch.Path(kill ? "killed" : "closed");
    std::vector<std::string> args = CameraArgs("Y422", "640x480");
    args.push_back("--record");
    args.push_back(name);
    Program program(args, scratch.Path("errors.txt"));
    ASSERT_TRUE(program.Started());
    auto seen = WaitForFrames(name + ".json", 10, 30000);
    ASSERT_TRUE(seen) << "no recording of 10 frames: " << program.Errors();
    if (kill) {
      program.Kill();
      program.Wait();
    } else {
      HWND window = program.MainWindow();
      ASSERT_TRUE(window);
      PostMessageW(window, WM_CLOSE, 0, 0);
      EXPECT_EQ(program.Wait(), 0) << program.Errors();
    }
    std::string error;
    auto reader = recording::Reader::Open(name + ".json", &error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->Info().complete, !kill);
    EXPECT_GE(reader->Frames(), seen->Frames());
    const std::vector<Bytes> frames = Converted(name + ".json");
    EXPECT_EQ(int64_t(frames.size()), reader->Frames());
  }

  // A script's recording closed before its frames are all there: the frames it has, complete,
  // and a failed run that says so.
  std::vector<std::string> args = CameraArgs("Y800", "640x480");
  for (const std::string& a :
       {std::string("--record"), scratch.Path("short"), std::string("--frames"),
        std::string("100000"), std::string("--exit")})
    args.push_back(a);
  Program program(args, scratch.Path("errors.txt"));
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitForFrames(scratch.Path("short.json"), 10, 30000)) << program.Errors();
  HWND window = program.MainWindow();
  ASSERT_TRUE(window);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.Wait(), 1);
  std::string error;
  auto reader = recording::Reader::Open(scratch.Path("short.json"), &error);
  ASSERT_TRUE(reader) << error;
  EXPECT_TRUE(reader->Info().complete);
  EXPECT_EQ(program.Errors(), "tarvik-view: The recording stopped after " +
                                  std::to_string(reader->Frames()) + " of 100000 frames.\n");
}

// A snapshot and a recording into a folder and under names in Japanese and Greek, outside any
// ANSI code page a user may have: written exactly as named, and the recording reads back.
TEST(ViewerProgram, SavesIntoJapaneseAndGreekFoldersAndNames) {
  RegisterModules();
  Scratch scratch;
  const std::string folder = scratch.Dir() + u8"\\\u5199\u771f \u03a9mega";  // 写真 Ωmega
  ASSERT_TRUE(CreateDirectoryW(files::Wide(folder).c_str(), nullptr));
  const std::string shot = folder + u8"\\\u30ab\u30e1\u30e9.png";             // カメラ.png
  const std::string rec = folder + u8"\\\u03b5\u03b3\u03b3\u03c1\u03b1\u03c6\u03ae";  // εγγραφή
  std::vector<std::string> args = CameraArgs("Y800", "640x480");
  for (const std::string& a : {std::string("--snapshot"), shot, std::string("--record"), rec,
                               std::string("--frames"), std::string("5"), std::string("--exit")})
    args.push_back(a);
  Program program(args, scratch.Path("errors.txt"));
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
  EXPECT_EQ(program.Errors(), "");
  for (const std::string& path : {shot, rec + ".json", rec + ".raw", rec + ".idx"})
    EXPECT_NE(GetFileAttributesW(files::Wide(path).c_str()), INVALID_FILE_ATTRIBUTES) << path;
  std::string error;
  auto reader = recording::Reader::Open(rec + ".json", &error);
  ASSERT_TRUE(reader) << error;
  EXPECT_TRUE(reader->Info().complete);
  EXPECT_EQ(reader->Frames(), 5);
}

TEST(ViewerProgram, RefusalsGoToStandardErrorWithAnExitCode) {
  RegisterModules();
  Scratch scratch;
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"--device", Narrow(kCamera), "--format", "Y999", "--exit"},
       1,
       "tarvik-view: The format cannot be set: the camera offers no Y999 format (it offers Y800, "
       "Y422, RGB24, Y411, Y160, Y444).\n"},
      {{"--device", Narrow(kCamera), "--format", "Y800", "--size", "800x601", "--exit"},
       1,
       "tarvik-view: The format cannot be set: the camera offers Y800 in 640x480, 320x240, "},
      {{"--device", "No Such Camera", "--exit"},
       1,
       "tarvik-view: No camera is named \"No Such Camera\". The cameras are: Simulated IIDC "
       "Camera.\n"},
      {{"--device", Narrow(kCamera), "--snapshot", scratch.Path("a.jpg"), "--exit"},
       1,
       "tarvik-view: The snapshot was not saved: a snapshot is a .png or a .bmp file, not "},
      {{"--size", "640", "--exit"}, 2, "tarvik-view: option --size needs WIDTHxHEIGHT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Program program(c.args, scratch.Path("errors.txt"));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), c.exitCode);
    EXPECT_EQ(program.Errors().rfind(c.message, 0), 0u) << program.Errors();
  }
  EXPECT_FALSE(fs::exists(scratch.Path("a.jpg")));
}

// A first start opened Y800 with Bayer off: a grey checkerboard. The camera tells its mosaic
// (COLOR_FILTER_ID) and the first picture is in colour.
TEST(ViewerWindow, TheFirstStartShowsTheCameraInColour) {
  RegisterModules();
  RegDeleteTreeA(HKEY_CURRENT_USER, viewer::kSessionKey);
  Scratch scratch;
  Window w(viewer::Options{});
  ASSERT_TRUE(w.Streams());
  EXPECT_EQ(w.StatusPart(1), L"Y800 640x480");
  ComPtr<IYuvCodecSettings> settings = w.v->Graph().CodecSettings();
  ASSERT_TRUE(settings);
  INT32 bits = 0;
  CodecSettings s = {};
  ASSERT_EQ(settings->GetSettings(&bits, &s), S_OK);
  EXPECT_EQ(s.bConvert, 1);
  EXPECT_EQ(s.nPattern, tarvik::kRG_GB) << "the simulated camera's mosaic is RG/GB";
  EXPECT_EQ(s.nAlgorithm, tarvik::kKernel5x5);
  const int selected = int(SendMessageW(GetDlgItem(w.Hwnd(), IDC_BAYER), CB_GETCURSEL, 0, 0));
  EXPECT_EQ(w.Entries(IDC_BAYER)[size_t(selected)], L"RG/GB");
  ASSERT_TRUE(w.Streams());
  const std::string shot = scratch.Path("first.png");
  w.v.reset();
  // The picture a script takes of it: colour bars, not grey.
  Program program({"--snapshot", shot, "--exit"}, scratch.Path("errors.txt"));
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(program.Wait(), 0) << program.Errors();
  const wt::Picture pic = ReadPicture(shot, GUID_ContainerFormatPng);
  ASSERT_EQ(pic.error, "");
  // The red bar (the sixth of eight, top half) is red.
  int64_t r = 0, g = 0, b = 0, n = 0;
  for (UINT y = pic.height / 10; y < pic.height * 4 / 10; ++y) {
    for (UINT x = pic.width * 21 / 32; x < pic.width * 23 / 32; ++x, ++n) {
      const uint8_t* p = &pic.rgb[size_t(3 * (y * pic.width + x))];
      r += p[0];
      g += p[1];
      b += p[2];
    }
  }
  EXPECT_GT(r / n, 100);
  EXPECT_LT(g / n, 40);
  EXPECT_LT(b / n, 40);
  RegDeleteTreeA(HKEY_CURRENT_USER, viewer::kSessionKey);
}

// The tools: a histogram of the shown frame (and the camera's samples), zoom with panning and
// the pixel under the cursor, full screen, and the frame counter.
TEST(ViewerWindow, HistogramZoomPixelReadoutAndFullScreen) {
  RegisterModules();
  viewer::Options o = Camera("Y800", "640x480");
  o.pattern = tarvik::kRG_GB;
  o.kernel = tarvik::kKernel5x5;
  Window w(o);
  ASSERT_TRUE(w.Streams());
  // The frame counter counts on.
  const std::wstring counted = w.StatusPart(3);
  EXPECT_EQ(counted.rfind(L"frame ", 0), 0u) << Narrow(counted);
  ASSERT_TRUE(w.Streams(5));
  PumpFor(600);
  EXPECT_NE(w.StatusPart(3), counted);

  w.Command(IDM_HISTOGRAM);
  ASSERT_TRUE(w.v->HistogramWindow());
  EXPECT_TRUE(IsWindowVisible(w.v->HistogramWindow()));
  PumpFor(600);
  const viewer::Histogram& h = w.v->LastHistogram();
  EXPECT_EQ(h.pixels, 320u * 240u) << "every second pixel of every second row";
  for (const std::vector<uint32_t>* c : {&h.red, &h.green, &h.blue, &h.raw}) {
    ASSERT_EQ(c->size(), 256u);
    EXPECT_EQ(std::accumulate(c->begin(), c->end(), 0u), h.pixels);
  }
  // The scene has black and bright bars: both ends of red are counted.
  EXPECT_GT(h.red[0] + h.red[1] + h.red[2], 0u);
  EXPECT_GT(std::accumulate(h.red.begin() + 128, h.red.end(), 0u), 0u);
  {
    RECT main, hist;
    GetWindowRect(w.Hwnd(), &main);
    SetWindowPos(w.v->HistogramWindow(), nullptr, main.right - 310, main.top + 120, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(w.v->HistogramWindow(), &hist);
    PumpFor(600);
    Picture(w.Hwnd(), "histogram-picture", true);
  }
  w.Command(IDM_HISTOGRAM);
  EXPECT_FALSE(IsWindowVisible(w.v->HistogramWindow()));

  // 4:1: a quarter of the frame each way, at the renderer as at the window.
  w.Command(IDM_ZOOM_4);
  PumpPending();
  const viewer::View v = w.v->CurrentView();
  EXPECT_EQ(v.source.width, 160);
  EXPECT_EQ(v.dest.width, 640);
  EXPECT_EQ(v.dest.height, 4 * v.source.height);
  ComPtr<IBasicVideo> basic;
  ASSERT_EQ(FindFilterWith(w.v->Graph().Graph(), IID_IBasicVideo, &basic), S_OK);
  ASSERT_TRUE(basic);
  long sx = 0, sy = 0, sw = 0, sh = 0;
  ASSERT_EQ(basic->GetSourcePosition(&sx, &sy, &sw, &sh), S_OK);
  EXPECT_EQ(sx, v.source.x);
  EXPECT_EQ(sy, v.source.y);
  EXPECT_EQ(sw, v.source.width);
  EXPECT_EQ(sh, v.source.height);
  // The pixel under the cursor: 4x4 screen pixels each.
  HWND video = GetDlgItem(w.Hwnd(), IDC_VIDEO);
  POINT at = {v.dest.x + 4 * 10 + 1, v.dest.y + 4 * 7 + 2};
  ClientToScreen(video, &at);
  SetCursorPos(at.x, at.y);
  SendMessageW(w.Hwnd(), WM_MOUSEMOVE, 0, 0);
  const std::wstring readout = w.StatusPart(7);
  const std::wstring expected = L"x " + std::to_wstring(v.source.x + 10) + L" y " +
                                std::to_wstring(v.source.y + 7) + L"  raw ";
  EXPECT_EQ(readout.rfind(expected, 0), 0u) << Narrow(readout);
  EXPECT_NE(readout.find(L"  R "), std::wstring::npos) << Narrow(readout);
  // Dragged 40 screen pixels left, the view moves 10 frame pixels right.
  SendMessageW(w.Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SetCursorPos(at.x - 40, at.y);
  SendMessageW(w.Hwnd(), WM_MOUSEMOVE, MK_LBUTTON, 0);
  SendMessageW(w.Hwnd(), WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(w.v->CurrentView().source.x, v.source.x + 10);
  // 8:1 of the raw mosaic: its cells can be seen.
  ASSERT_TRUE(w.Choose(IDC_BAYER, L"Off"));
  w.Command(IDM_ZOOM_8);
  ASSERT_TRUE(w.Streams());
  PumpFor(1200);
  // Under a resting cursor the readout follows the frames: without Bayer, grey.
  {
    int x = -1, y = -1, raw = -1, r = -1, g = -1, b = -1;
    const std::string text = Narrow(w.StatusPart(7));
    ASSERT_EQ(
        std::sscanf(text.c_str(), "x %d y %d  raw %d  R %d G %d B %d", &x, &y, &raw, &r, &g, &b), 6)
        << text;
    EXPECT_EQ(r, g) << text;
    EXPECT_EQ(g, b) << text;
  }
  Picture(w.Hwnd(), "zoom-picture", true);
  w.Command(IDM_ZOOM_FIT);
  ASSERT_TRUE(w.Choose(IDC_BAYER, L"RG/GB"));

  // Full screen: the monitor, the video alone; F11 again gives the window back.
  RECT before;
  GetWindowRect(w.Hwnd(), &before);
  w.Command(IDM_FULL_SCREEN);
  PumpPending();
  EXPECT_TRUE(w.v->IsFullScreen());
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(w.Hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
  RECT now;
  GetWindowRect(w.Hwnd(), &now);
  EXPECT_TRUE(EqualRect(&now, &monitor.rcMonitor));
  EXPECT_EQ(GetMenu(w.Hwnd()), nullptr);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(w.Hwnd(), IDC_STATUS)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(w.Hwnd(), IDC_FORMAT)));
  RECT client, area;
  GetClientRect(w.Hwnd(), &client);
  GetClientRect(video, &area);
  EXPECT_TRUE(EqualRect(&client, &area)) << "the video area is the whole screen";
  ASSERT_TRUE(w.Streams());
  PumpFor(600);
  if (!Option("fullscreen-picture").empty()) {
    std::string error;
    EXPECT_TRUE(SaveScreenPicture(monitor.rcMonitor, Option("fullscreen-picture"), &error))
        << error;
  }
  w.Command(IDM_FULL_SCREEN);
  PumpPending();
  EXPECT_FALSE(w.v->IsFullScreen());
  GetWindowRect(w.Hwnd(), &now);
  EXPECT_TRUE(EqualRect(&now, &before));
  EXPECT_NE(GetMenu(w.Hwnd()), nullptr);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(w.Hwnd(), IDC_STATUS)));
  EXPECT_TRUE(w.messages.empty()) << w.messages[0];
}

// A camera that cannot be made said only "Error: 0x80070057 (0x80070057)": the message now
// says what failed, and the simulated camera which variable.
TEST(ViewerWindow, ACameraThatCannotBeOpenedSaysWhy) {
  RegisterModules();
  ASSERT_TRUE(SetEnvironmentVariableW(SIMCAM_PROFILE_VARIABLE, L"no-such-profile"));
  {
    Window w(Camera("Y800", "640x480"));
    ASSERT_TRUE(w.v);
    ASSERT_FALSE(w.messages.empty());
    EXPECT_EQ(w.messages[0],
              "The camera cannot be opened: the simulated camera: SIMCAM_PROFILE names no "
              "profile (0x80070057).");
  }
  SetEnvironmentVariableW(SIMCAM_PROFILE_VARIABLE, nullptr);
}

// A failed scripted run saved its format as the session; a wrong-case camera name failed and
// left a session whose camera is gone, after which an unknown format was quietly replaced.
TEST(ViewerProgram, CommandLineRunsLeaveTheSessionAsItWas) {
  RegisterModules();
  Scratch scratch;
  WriteSession(kUsersSession);
  const std::string users = Lines(kUsersSession);
  {
    Program program({"--format", "Y411", "--size", "1600x1200", "--exit"},
                    scratch.Path("errors.txt"));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 1) << program.Errors();
  }
  EXPECT_EQ(StoredSession(), users);
  {
    // The camera's name in any case; a successful run changes nothing either.
    Program program({"--device", "simulated iidc camera", "--format", "Y422", "--size", "640x480",
                     "--snapshot", scratch.Path("a.png"), "--exit"},
                    scratch.Path("errors.txt"));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 0) << program.Errors();
    EXPECT_TRUE(fs::exists(scratch.Path("a.png")));
  }
  EXPECT_EQ(StoredSession(), users);
  {
    // A remembered camera that has gone does not make an unknown format acceptable.
    SessionValues gone = kUsersSession;
    gone[0].second = "Gone Camera";
    WriteSession(gone);
    Program program({"--format", "Y999", "--snapshot", scratch.Path("x.png"), "--exit"},
                    scratch.Path("errors.txt"));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_EQ(program.Errors().rfind("tarvik-view: The format cannot be set: the camera offers no "
                                     "Y999 format",
                                     0),
              0u)
        << program.Errors();
    EXPECT_FALSE(fs::exists(scratch.Path("x.png")));
    EXPECT_EQ(SessionValue("Device"), "Gone Camera");
  }
  {
    // Asked to, a run keeps its options.
    WriteSession(kUsersSession);
    Program program({"--format", "Y422", "--size", "640x480", "--bayer", "off", "--snapshot",
                     scratch.Path("b.png"), "--exit", "--save-session"},
                    scratch.Path("errors.txt"));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 0) << program.Errors();
    EXPECT_EQ(SessionValue("Format"), "Y422");
    EXPECT_EQ(SessionValue("Bayer"), "off");
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, viewer::kSessionKey);
}

// --record NAME.json wrote NAME.json.json; relative names ignored --folder; a missing --folder
// was taken, after which every automatic snapshot failed; --help said "tarvik-view:" twice.
TEST(ViewerProgram, NamesAndFoldersAsTheUserGivesThem) {
  RegisterModules();
  Scratch scratch;
  std::vector<std::string> args = CameraArgs("Y800", "640x480");
  for (const std::string& a :
       {std::string("--folder"), scratch.Dir(), std::string("--snapshot"), std::string("shot.png"),
        std::string("--record"), std::string("rec.json"), std::string("--frames"), std::string("3"),
        std::string("--exit")})
    args.push_back(a);
  {
    Program program(args, scratch.Path("errors.txt"));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 0) << program.Errors();
  }
  EXPECT_TRUE(fs::exists(scratch.Path("shot.png")));
  EXPECT_TRUE(fs::exists(scratch.Path("rec.json")));
  EXPECT_TRUE(fs::exists(scratch.Path("rec.raw")));
  EXPECT_FALSE(fs::exists(scratch.Path("rec.json.json")));

  WriteSession(kUsersSession);
  const std::string missing = scratch.Path("no-such-folder");
  {
    std::vector<std::string> a = CameraArgs("Y800", "640x480");
    for (const std::string& x : {std::string("--folder"), missing, std::string("--snapshot"),
                                 std::string("s.png"), std::string("--exit")})
      a.push_back(x);
    Program program(a, scratch.Path("errors.txt"));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_EQ(program.Errors(), "tarvik-view: The folder \"" + missing +
                                    "\" does not exist: give a folder that does.\n");
  }
  EXPECT_EQ(SessionValue("Folder"), "");
  // A remembered folder that has gone since: the snapshot goes to the user's pictures.
  SessionValues gone = kUsersSession;
  gone.push_back({"Folder", missing});
  WriteSession(gone);
  {
    Window w(viewer::Options{});
    ASSERT_TRUE(w.Streams());
    w.Command(IDM_SNAPSHOT);
    EXPECT_TRUE(w.messages.empty()) << w.messages[0];
    ASSERT_FALSE(w.v->LastSnapshot().empty());
    EXPECT_TRUE(fs::exists(w.v->LastSnapshot()));
    std::error_code ignored;
    fs::remove(w.v->LastSnapshot(), ignored);
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, viewer::kSessionKey);

  Program help({"--help", "--exit"}, scratch.Path("help.txt"));
  ASSERT_TRUE(help.Started());
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_EQ(help.Errors().rfind("tarvik-view shows", 0), 0u) << help.Errors();
  EXPECT_EQ(help.Errors().find("tarvik-view: tarvik-view"), std::string::npos);
}

// The window fits itself to the video from its default size: every control is drawn again at
// its new place (the old pixels stayed: "Bayershot", "rlance Codec...").
TEST(ViewerWindow, AfterFittingTheVideoTheControlsAreDrawnWhereTheyAre) {
  RegisterModules();
  viewer::Options o = Camera("Y800", "640x480");
  Window w(o);
  ASSERT_TRUE(w.Streams());
  PumpPending();
  RECT client;
  GetClientRect(w.Hwnd(), &client);
  EXPECT_EQ(client.right, 640) << "the window did not fit itself to the video";
  RECT video;
  GetWindowRect(GetDlgItem(w.Hwnd(), IDC_VIDEO), &video);
  RECT controls = client;
  MapWindowPoints(w.Hwnd(), nullptr, reinterpret_cast<POINT*>(&controls), 2);
  controls.bottom = video.top;
  PumpFor(300);
  const std::vector<uint8_t> shown = ScreenPixels(controls);
  RedrawWindow(w.Hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpFor(300);
  const std::vector<uint8_t> redrawn = ScreenPixels(controls);
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(shown == redrawn) << "the controls' area differs from a fresh drawing of it";
}

}  // namespace
}  // namespace wt
