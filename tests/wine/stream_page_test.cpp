// The stream control page on simcam.ax's capture pin, activated in a real window: the lists it
// fills for each camera profile, the formats it sets and the frames that follow, memory
// channels, the Format_7 group with its checks, and deactivation. The page is built into this
// program with solmet.ax's resources, so its message boxes are captured here. solmet.ax itself:
// its class factory, regsvr32, its exports by ordinal and its version record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
// After windows.h.
#include <commctrl.h>
#include <prsht.h>

#include "camera_driver.h"
#include "debug_output.h"
#include "driver_records.h"
#include "iidc_registers.h"
#include "resource.h"
#include "simcam.h"
#include "solmet.h"
#include "stream_page.h"
#include "trace.h"
#include "window_picture.h"

namespace wt {
namespace {

// ---- modules ----

// This program holds the page's dialog and strings, as solmet.ax does.
class ThisModule : public testing::Environment {
 public:
  // Makes the program's own module the one the page code loads its resources from. PageHost::Open
  // creates the page in this program and depends on it.
  void SetUp() override { DShowAttachModule(GetModuleHandleW(nullptr), nullptr, 0); }
  void TearDown() override { DShowDetachModule(); }
};
// Registered while globals are initialised, so it is in place before the tests run; googletest
// owns and deletes the environment.
const auto* const kThisModule = testing::AddGlobalTestEnvironment(new ThisModule);

// Null when the option was not given or the file does not load. Nothing frees the module, so
// objects made from it can outlive the call.
HMODULE LoadModule(const std::string& option) {
  const std::string path = Option(option);
  return path.empty() ? nullptr : LoadLibraryW(WindowsPath(path).c_str());
}

// An object of the module given as --option=PATH, without registration. The module stays
// loaded.
HRESULT CreateFromOption(const std::string& option, REFCLSID clsid, REFIID iid, void** ppv) {
  return CreateFromModule(LoadModule(option), clsid, iid, ppv);
}

// ---- message boxes ----

std::vector<std::string>& Boxes() {
  // Created on first use and shared by the whole program; each test therefore starts by emptying
  // it.
  static std::vector<std::string> boxes;
  return boxes;
}
// Cuts each character down to one byte, which keeps plain ASCII text such as the page's messages
// intact.
std::string Narrow(const WCHAR* text) {
  std::string narrow;
  for (const WCHAR* p = text; *p; ++p) narrow += char(*p);
  return narrow;
}
// Stands in for a real message box: it stores the text and answers IDOK at once, so a test never
// waits for a user. A box with other buttons than OK fails the test.
int RecordBox(const WCHAR* text, UINT type) {
  Boxes().push_back(Narrow(text));
  EXPECT_EQ(type, UINT(MB_OK));
  return IDOK;
}
// The boxes shown since the last call.
std::vector<std::string> TakeBoxes() {
  std::vector<std::string> boxes;
  // Swapping empties the shared list and hands over its contents in one step, so no box is
  // reported twice.
  boxes.swap(Boxes());
  return boxes;
}
using Texts = std::vector<std::string>;

// ---- the camera ----

// simcam's filter in a graph, its capture pin connected straight to a sink taking any type.
struct Camera {
  ComPtr<IBaseFilter> filter;
  ComPtr<ISimCamera> sim;
  ComPtr<IPin> pin;
  ComPtr<IAMStreamConfig> config;
  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> control;
  ComPtr<TestSink> sink;

  // Gets the camera from the module file, picks its profile, and only then takes the pin and
  // connects it, so that formats and connection belong to that profile.
  testing::AssertionResult Make(const wchar_t* profile) {
    HRESULT hr = CreateFromOption("simcam", CLSID_SimCamera, IID_IBaseFilter, filter.PutVoid());
    if (SUCCEEDED(hr)) hr = filter.As(IID_ISimCamera, &sim);
    if (SUCCEEDED(hr)) hr = sim->SelectProfile(profile);
    if (FAILED(hr)) return testing::AssertionFailure() << "camera: " << HrString(hr);
    ComPtr<IEnumPins> pins;
    hr = filter->EnumPins(pins.Put());
    if (SUCCEEDED(hr)) hr = pins->Next(1, pin.Put(), nullptr);
    // Next answers S_FALSE when the filter has no pin, a success code, so exactly S_OK is required
    // from here to the pin's configuration.
    if (hr == S_OK) hr = pin.As(IID_IAMStreamConfig, &config);
    if (hr != S_OK) return testing::AssertionFailure() << "capture pin: " << HrString(hr);
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          graph.PutVoid());
    if (SUCCEEDED(hr)) hr = graph.As(IID_IMediaControl, &control);
    // The sink takes any type, so it does not stand in the way of the formats the page sets on the
    // connected pin.
    sink = TestSink::Create(TestSink::Accept::kAnything, 0, false);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(filter.Get(), L"camera");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(sink.Get(), L"sink");
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(pin.Get(), sink->Pin(), nullptr);
    if (FAILED(hr)) return testing::AssertionFailure() << "graph: " << HrString(hr);
    // Forgets what selecting the profile and connecting logged; a test sees just what happens
    // after Make.
    sim->ClearLog();
    return testing::AssertionSuccess();
  }

  // A copy of the camera's log since the last ClearLog, in order. Entries that cannot be read are
  // left out.
  std::vector<SimCameraLogEntry> Log() {
    std::vector<SimCameraLogEntry> log;
    INT32 n = 0;
    sim->GetLogCount(&n);
    for (INT32 i = 0; i < n; ++i) {
      SimCameraLogEntry e = {};
      if (sim->GetLogEntry(i, &e) == S_OK) log.push_back(e);
    }
    return log;
  }
  // The register writes of the log, as (address, value).
  std::vector<std::pair<DWORD, DWORD>> RegisterWrites() {
    std::vector<std::pair<DWORD, DWORD>> writes;
    for (const SimCameraLogEntry& e : Log())
      if (e.nKind == SIMCAM_LOG_REGISTER_WRITE) writes.emplace_back(e.dwAddress, e.dwValue);
    return writes;
  }
  // The log entries of one kind, in the order the camera logged them.
  std::vector<SimCameraLogEntry> Entries(INT32 kind) {
    std::vector<SimCameraLogEntry> entries;
    for (const SimCameraLogEntry& e : Log())
      if (e.nKind == kind) entries.push_back(e);
    return entries;
  }

  // What the camera streams now: its last format change.
  SimCameraLogEntry Streaming() {
    // Looks no further back than the last ClearLog: without a change since then the result is all
    // zeros, not the format still in use.
    const std::vector<SimCameraLogEntry> changes = Entries(SIMCAM_LOG_FORMAT_CHANGE);
    return changes.empty() ? SimCameraLogEntry{} : changes.back();
  }

  // The pin's current format.
  MediaType Format() {
    // When GetFormat fails or hands back nothing, the default MediaType is returned, and a caller
    // sees that by its missing video header.
    AM_MEDIA_TYPE* pmt = nullptr;
    MediaType mt;
    if (config->GetFormat(&pmt) == S_OK && pmt) {
      mt = MediaType::From(*pmt);
      wt::DeleteMediaType(pmt);
    }
    return mt;
  }

  // Runs about ms milliseconds; the samples of the run.
  std::vector<CapturedSample> RunFor(DWORD ms) { return wt::RunFor(control.Get(), sink.Get(), ms); }

  // Streams the fixed mode of this subtype and width at this frame interval, through the pin.
  HRESULT Stream(const GUID& subtype, LONG width, REFERENCE_TIME interval) {
    // Takes the first fixed mode that matches, puts the interval into its video header and sets
    // it. Answers E_INVALIDARG when no mode matches, and the driver's own error when the
    // capabilities cannot be counted.
    int count = 0, size = 0;
    HRESULT hr = config->GetNumberOfCapabilities(&count, &size);
    for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
      AM_MEDIA_TYPE* pmt = nullptr;
      VIDEO_STREAM_CONFIG_CAPS caps = {};
      if (config->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)) != S_OK || !pmt) continue;
      MediaType mt = MediaType::From(*pmt);
      wt::DeleteMediaType(pmt);
      VIDEOINFOHEADER* vih = mt.Vih();
      // Format_7 modes have a range of cropping widths and are passed over, since their size is
      // that of a region.
      const bool fixed = caps.MinCroppingSize.cx == caps.MaxCroppingSize.cx;
      if (!vih || !fixed || mt.subtype != subtype || vih->bmiHeader.biWidth != width) continue;
      vih->AvgTimePerFrame = interval;
      AM_MEDIA_TYPE view = mt.View();
      return config->SetFormat(&view);
    }
    return FAILED(hr) ? hr : E_INVALIDARG;
  }

  // The members still hold their references while this runs; after a Make that failed early some
  // of the pointers are null.
  ~Camera() { Dismantle(graph.Get(), control.Get(), {filter.Get(), sink.Get()}); }
};

// ---- the page in a window ----

struct PageHost {
  // The frame is the window the page is activated in, and dialog is the page's own window inside
  // it. A dialog that is not null also tells Close that the page is active.
  HWND frame = nullptr;
  HWND dialog = nullptr;
  ComPtr<IPropertyPage> page;
  ComPtr<RecordingPageSite> site = ComPtr<RecordingPageSite>::Adopt(new RecordingPageSite);

  // Goes through the steps a property frame does: page information, site, objects, activation.
  // With made it hosts that page, for instance one from solmet.ax; without it, one built into this
  // program.
  testing::AssertionResult Open(IUnknown* object, ComPtr<IPropertyPage> made = {}) {
    page = std::move(made);
    if (!page) {
      HRESULT hr = S_OK;
      CUnknown* created = NewComObject<CStreamControlPage>(nullptr, &hr);
      if (!created) return testing::AssertionFailure() << "no page: " << HrString(hr);
      // The page is kept by this reference, which Close gives up at the end.
      hr = created->NonDelegatingQueryInterface(IID_IPropertyPage, page.PutVoid());
      if (FAILED(hr)) return testing::AssertionFailure() << "IPropertyPage: " << HrString(hr);
    }
    PROPPAGEINFO info = {};
    HRESULT hr = page->GetPageInfo(&info);
    if (FAILED(hr)) return testing::AssertionFailure() << "GetPageInfo: " << HrString(hr);
    // GetPageInfo allocates the title for its caller, and just the size is needed here.
    CoTaskMemFree(info.pszTitle);
    RECT rc = {0, 0, info.size.cx, info.size.cy};
    // The page's size is that of the client area, so the frame grows by its borders and caption.
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    frame =
        CreateWindowExW(0, L"Static", L"Stream control", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                        rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
    // The site comes before the objects and both before Activate, as the page may use either while
    // it fills its dialog.
    hr = page->SetPageSite(site.Get());
    if (SUCCEEDED(hr)) hr = page->SetObjects(1, &object);
    if (FAILED(hr)) return testing::AssertionFailure() << "SetObjects: " << HrString(hr);
    const RECT place = {0, 0, info.size.cx, info.size.cy};
    hr = page->Activate(frame, &place, FALSE);
    if (FAILED(hr)) return testing::AssertionFailure() << "Activate: " << HrString(hr);
    // Activate does not return the window it made. The static frame has no other child, so its
    // first child is the dialog.
    dialog = GetWindow(frame, GW_CHILD);
    if (!dialog) return testing::AssertionFailure() << "no dialog in the frame";
    return testing::AssertionSuccess();
  }
  // Undoes Open in reverse order: deactivate, drop the objects, drop the site, release the page. A
  // second call finds no page and returns, so a test may close early and leave TearDown and the
  // destructor to call it again.
  void Close() {
    if (!page) return;
    // A page whose activation failed is not deactivated.
    if (dialog) {
      EXPECT_EQ(page->Deactivate(), S_OK);
    }
    dialog = nullptr;
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
    page.Reset();
  }
  // The page is closed before its frame goes, because destroying the frame destroys the dialog
  // inside it too.
  ~PageHost() {
    Close();
    if (frame) DestroyWindow(frame);
  }

  HWND Item(int id) const { return GetDlgItem(dialog, id); }
  // Reads the list as the user sees it, in its order. An entry of 64 characters or more does not
  // fit the buffer and is added as an empty string, which makes a comparison fail instead of
  // writing past the end.
  Texts Items(int id) const {
    Texts items;
    const int n = int(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[64] = {};
      if (SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, i, 0) < LRESULT(sizeof text))
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, i, LPARAM(text));
      items.push_back(text);
    }
    return items;
  }
  // Gives "(none)" when nothing is selected, so an empty selection cannot be mistaken for an entry
  // with empty text.
  std::string Selected(int id) const {
    const int i = int(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
    if (i < 0) return "(none)";
    const Texts items = Items(id);
    return size_t(i) < items.size() ? items[size_t(i)] : "(bad)";
  }
  std::string Text(int id) const {
    char text[128] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
  }
  // Tests the control's own state. Click and Type send their message to the dialog whether or not
  // the control is enabled.
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }

  // A user's choice in a drop-down list: false when the list has no such entry.
  bool Choose(int id, const std::string& label) {
    const LRESULT i =
        SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(label.c_str()));
    if (i == CB_ERR) return false;
    // Setting the selection by message does not notify the dialog, so the CBN_SELCHANGE a user's
    // choice causes is sent by hand. SendMessage returns after the page has handled it, and
    // results can be checked at once.
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(i), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(Item(id)));
    return true;
  }
  // Goes straight to the dialog procedure, so even a disabled button reaches the page. That is how
  // the tests on an inactive page show that the page itself ignores the click.
  void Click(int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Item(id)));
  }
  // Typed into an edit, then the focus leaves it.
  void Type(int id, const std::string& text) {
    // Sets the text and then reports the lost focus; the page checks the value on the latter. The
    // real keyboard focus does not move.
    SetDlgItemTextA(dialog, id, text.c_str());
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), LPARAM(Item(id)));
  }
  // A region typed into the four position edits.
  void TypeRegion(int left, int top, int right, int bottom) {
    // Each edit is checked against the values stored so far, so the order counts. The starts go
    // first and have to lie within the current ends: with ends of 1600 and 1200, the starts 160
    // and 120 are taken, then the ends 800 and 600.
    Type(IDC_F7_START_H_EDIT, std::to_string(left));
    Type(IDC_F7_START_V_EDIT, std::to_string(top));
    Type(IDC_F7_END_H_EDIT, std::to_string(right));
    Type(IDC_F7_END_V_EDIT, std::to_string(bottom));
  }
  // A trackbar dragged to pos and released.
  void Drag(int id, int pos) {
    SendDlgItemMessageW(dialog, id, TBM_SETPOS, TRUE, pos);
    // A vertical trackbar reports through WM_VSCROLL and a horizontal one through WM_HSCROLL, so
    // the style decides which message is sent.
    const bool vertical = (GetWindowLongW(Item(id), GWL_STYLE) & TBS_VERT) != 0;
    SendMessageW(dialog, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                 LPARAM(Item(id)));
  }
  // An up-down arrow that ends at pos.
  void Spin(int id, int pos) {
    // An up-down reports its new position in the high word of WM_VSCROLL, which has 16 bits; the
    // sizes used here, up to 1600, fit.
    SendDlgItemMessageW(dialog, id, UDM_SETPOS32, 0, pos);
    SendMessageW(dialog, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), LPARAM(Item(id)));
  }
  int Position(int id) const { return int(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0)); }

  // Lets the windows paint.
  void Pump(DWORD ms) {
    // Dispatches whatever is queued and sleeps 10 ms between rounds until the time is over. The
    // other helpers send their messages directly and need no pump.
    const DWORD end = GetTickCount() + ms;
    while (GetTickCount() < end) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      Sleep(10);
    }
  }
};

class StreamPage : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, while TearDown still runs; with no page open its
    // Close does nothing.
    ASSERT_FALSE(Option("simcam").empty()) << "--simcam=PATH not given";
    SetMessageBoxHandler(&RecordBox);
    // Drops boxes an earlier test left behind.
    TakeBoxes();
  }
  void TearDown() override {
    // Closing may apply settings and show a box, so it comes before the handler is removed;
    // afterwards a box would be a real one and wait for a user.
    host.Close();
    SetMessageBoxHandler(nullptr);
  }
  // The camera of the profile and the page open on its pin.
  void Open(const wchar_t* profile) {
    // An ASSERT in a helper leaves only the helper, so tests call this inside
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(camera.Make(profile));
    ASSERT_TRUE(host.Open(camera.pin.Get()));
  }
  // Runs the camera for ms: it delivers frames of this size at this interval.
  void ExpectFrames(DWORD ms, long bytes, REFERENCE_TIME interval) {
    // The size in bytes shows the frame format, and stop minus start shows the interval, in units
    // of 100 ns. A run without samples fails before the loop, which would otherwise pass without a
    // check.
    const std::vector<CapturedSample> samples = camera.RunFor(ms);
    ASSERT_FALSE(samples.empty());
    for (const CapturedSample& s : samples) {
      EXPECT_EQ(s.length, bytes);
      EXPECT_EQ(s.stop - s.start, interval);
    }
  }
  // The pin's current format is of this subtype and size.
  void ExpectPinFormat(const GUID& subtype, LONG width, LONG height) {
    // Streamed refreshes current, so the subtype is compared after this call and not before it.
    const VIDEOINFOHEADER* vih = Streamed();
    ASSERT_TRUE(vih);
    EXPECT_EQ(current.subtype, subtype);
    EXPECT_EQ(vih->bmiHeader.biWidth, width);
    EXPECT_EQ(vih->bmiHeader.biHeight, height);
  }
  // The width of the pin's current format; -1 when it has none.
  LONG StreamedWidth() {
    const VIDEOINFOHEADER* vih = Streamed();
    return vih ? vih->bmiHeader.biWidth : -1;
  }
  // The pin's current format; null when it has no video header.
  const VIDEOINFOHEADER* Streamed() {
    // Kept in a member because the returned header points into it; the pointer holds until the
    // next call of Streamed.
    current = camera.Format();
    return current.Vih();
  }

  // Declared before host, so it is destroyed after it: the page lets go of the pin before the
  // graph is taken apart.
  Camera camera;
  PageHost host;
  MediaType current;
};

const GUID kSubtypeY800 = FourccSubtype("Y800");
const GUID kSubtypeY422 = FourccSubtype("Y422");
// The array reference takes a literal of exactly four characters and its terminator; another
// length does not compile.
constexpr DWORD FourCC(const char (&code)[5]) { return tarvik::FourCC(code); }

// ---- lists ----

struct ProfileLists {
  // What the page should list for one camera profile. Resolutions and rates are those of the
  // format and size selected when the page opens. An empty channels list means a camera without
  // memory channels.
  const wchar_t* profile;
  Texts formats;
  std::string format, resolution, rate;  // selected at activation: the camera's own
  Texts resolutions;                     // of that format
  Texts rates;
  Texts channels;
};

// Three cameras, each with its own object and page. The lists are compared in order: formats and
// sizes stand as the driver's capabilities bring them, so the selected format is not always a
// 640x480 mode with the same neighbours.
TEST_F(StreamPage, ListsTheCamerasFormatsAndSelectsWhatItStreams) {
  const ProfileLists cases[] = {
      {L"1.31",
       {"Y800", "Y422", "RGB24", "Y411", "Y160", "Y444"},
       "Y800",
       "640X480",
       "30.000",
       {"640X480", "320X240", "800X600", "1024X768", "1600X1200", "format7(1600X1200)"},
       {"1.875", "3.750", "7.500", "15.000", "30.000", "60.000"},
       {"Ch 0", "Ch 1", "Ch 2", "Ch 3"}},
      {L"1.30",
       {"Y422", "Y800", "Y444"},
       "Y422",
       "640X480",
       "15.000",
       {"640X480"},
       {"1.875", "3.750", "7.500", "15.000", "30.000"},
       {"Ch 0", "Ch 1", "Ch 2"}},
      {L"no-trigger",
       {"Y800", "Y422"},
       "Y800",
       "640X480",
       "30.000",
       {"640X480", "format7(1280X960)"},
       {"1.875", "3.750", "7.500", "15.000", "30.000", "60.000"},
       {}},
  };
  for (const ProfileLists& c : cases) {
    SCOPED_TRACE("profile " + Narrow(c.profile));
    Camera cam;
    ASSERT_TRUE(cam.Make(c.profile));
    // Made after cam, so it closes first at the end of each round.
    PageHost page;
    ASSERT_TRUE(page.Open(cam.pin.Get()));
    EXPECT_EQ(page.Items(IDC_VIDEO_FORMAT), c.formats);
    EXPECT_EQ(page.Selected(IDC_VIDEO_FORMAT), c.format);
    EXPECT_EQ(page.Items(IDC_RESOLUTION), c.resolutions);
    EXPECT_EQ(page.Selected(IDC_RESOLUTION), c.resolution);
    EXPECT_EQ(page.Items(IDC_FRAME_RATE), c.rates);
    EXPECT_EQ(page.Selected(IDC_FRAME_RATE), c.rate);
    EXPECT_EQ(page.Items(IDC_MEMORY_CHANNEL), c.channels);
    // Without memory channels the list and both of its buttons have to be disabled.
    const bool channels = !c.channels.empty();
    EXPECT_EQ(page.Enabled(IDC_MEMORY_CHANNEL), channels);
    EXPECT_EQ(page.Enabled(IDC_MEMORY_LOAD), channels);
    EXPECT_EQ(page.Enabled(IDC_MEMORY_SAVE), channels);
    if (channels) {
      EXPECT_EQ(page.Selected(IDC_MEMORY_CHANNEL), "Ch 0");
    }
    // A fixed mode: the Format_7 group is off.
    EXPECT_TRUE(page.Enabled(IDC_FRAME_RATE));
    // A few controls stand for the group: the button, an edit, a trackbar and an up-down.
    for (int id : {IDC_F7_SETTING, IDC_F7_START_H_EDIT, IDC_F7_PACKET_TRACK, IDC_F7_END_V_SPIN})
      EXPECT_FALSE(page.Enabled(id)) << id;
    EXPECT_EQ(TakeBoxes(), Texts{});
  }
}

// The camera streams a size that is not its format's first entry: opening the page selects it
// and changes nothing, whether the camera is stopped or running.
TEST_F(StreamPage, OpeningThePageLeavesTheCamerasStreamAsItIs) {
  for (const bool bRunning : {false, true}) {
    SCOPED_TRACE(bRunning ? "running" : "stopped");
    Camera cam;
    ASSERT_TRUE(cam.Make(L"1.31"));
    // 1333333 units of 100 ns are 7.5 frames/s, the rate the page must show below.
    ASSERT_EQ(cam.Stream(kSubtypeY800, 1024, 1333333), S_OK);
    if (bRunning) {
      ASSERT_TRUE(SUCCEEDED(cam.control->Run()));
    }
    // The Stream call above logged a format change of its own, which must not count as the page's.
    cam.sim->ClearLog();
    PageHost page;
    ASSERT_TRUE(page.Open(cam.pin.Get()));
    EXPECT_EQ(page.Selected(IDC_VIDEO_FORMAT), "Y800");
    // The first entry differs from the size in use, so a page that simply selected entry 0 would
    // fail here.
    EXPECT_EQ(page.Items(IDC_RESOLUTION).front(), "640X480");
    EXPECT_EQ(page.Selected(IDC_RESOLUTION), "1024X768");
    EXPECT_EQ(page.Selected(IDC_FRAME_RATE), "7.500");
    EXPECT_EQ(TakeBoxes(), Texts{});
    EXPECT_TRUE(cam.Entries(SIMCAM_LOG_FORMAT_CHANGE).empty()) << "the camera changed its format";
    EXPECT_TRUE(cam.RegisterWrites().empty());
    const MediaType mt = cam.Format();
    ASSERT_TRUE(mt.Vih());
    EXPECT_EQ(mt.subtype, kSubtypeY800);
    EXPECT_EQ(mt.Vih()->bmiHeader.biWidth, 1024);
    EXPECT_EQ(mt.Vih()->bmiHeader.biHeight, 768);
    // The page is closed while the camera may still be running; the log was checked before, so it
    // covers opening alone.
    page.Close();
    cam.control->Stop();
  }
}

TEST_F(StreamPage, ACameraOfferingMoreThanTheListsHoldGetsItsFirstEntriesListed) {
  ASSERT_NO_FATAL_FAILURE(Open(L"many-modes"));
  int count = 0, size = 0;
  ASSERT_EQ(camera.config->GetNumberOfCapabilities(&count, &size), S_OK);
  // Makes sure the profile still exceeds the table; with 30 capabilities or fewer the checks below
  // would show nothing about the limit.
  ASSERT_GT(count, 30) << "the profile should offer more than the table holds";
  // The first 30 capabilities hold formats in this order of first appearance (the Y444 modes
  // beyond them are not listed).
  EXPECT_EQ(host.Items(IDC_VIDEO_FORMAT), (Texts{"Y800", "Y422", "RGB24", "Y411", "Y160"}));
  ASSERT_TRUE(host.Choose(IDC_VIDEO_FORMAT, "Y422"));
  EXPECT_EQ(host.Items(IDC_RESOLUTION), (Texts{"320X240", "640X480", "800X600", "1024X768",
                                               "1280X960", "1600X1200", "format7(800X600)"}));
  // Ch 0 to Ch 15.
  EXPECT_EQ(host.Items(IDC_MEMORY_CHANNEL).size(), 16u);
  EXPECT_EQ(TakeBoxes(), Texts{});
}

TEST_F(StreamPage, ChoosingAFormatSetsItOnThePinAndTheFramesFollow) {
  ASSERT_NO_FATAL_FAILURE(Open(L"1.31"));
  // The format list rebuilds the resolutions and applies the first one at once.
  ASSERT_TRUE(host.Choose(IDC_VIDEO_FORMAT, "Y422"));
  EXPECT_EQ(host.Items(IDC_RESOLUTION), (Texts{"320X240", "640X480", "format7(800X600)"}));
  EXPECT_EQ(host.Selected(IDC_RESOLUTION), "320X240");
  // The pin has the new format already, without Apply or any further choice.
  ExpectPinFormat(kSubtypeY422, 320, 240);
  EXPECT_TRUE(host.site->status.empty()) << "the page told the frame it is dirty";
  // The page still counts itself as dirty, although the pin has been set and the site has not been
  // told.
  EXPECT_EQ(host.page->IsPageDirty(), S_OK);

  // Going back to Y800 applies that format's first size; the next choice replaces it with
  // 1024x768.
  ASSERT_TRUE(host.Choose(IDC_VIDEO_FORMAT, "Y800"));
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "1024X768"));
  // 1.875 to 30 frames/s (intervals 5333333 and 333333).
  EXPECT_EQ(host.Items(IDC_FRAME_RATE), (Texts{"1.875", "3.750", "7.500", "15.000", "30.000"}));
  ASSERT_TRUE(host.Choose(IDC_FRAME_RATE, "7.500"));
  ExpectPinFormat(kSubtypeY800, 1024, 768);
  EXPECT_EQ(camera.Streaming().nWidth, 1024);
  // 10^7 / 7.5 is 1333333.3, cut to whole units.
  EXPECT_EQ(camera.Streaming().llFrameInterval, 1333333);

  // Y800 has one byte per pixel, so a frame is 1024 * 768 = 786432 bytes. At 7.5 frames/s the run
  // has time for about nine.
  ExpectFrames(1200, 1024 * 768, 1333333);
  EXPECT_EQ(TakeBoxes(), Texts{});
}

// The 1.30 camera's driver streams its intervals rounded up, but announces the rates' own
// (truncated), so the list reaches 30 and each entry streams its rate.
TEST_F(StreamPage, A130CameraWhoseDriverRoundsIntervalsUpListsEveryRate) {
  ASSERT_NO_FATAL_FAILURE(Open(L"1.30"));
  int count = 0, size = 0;
  ASSERT_EQ(camera.config->GetNumberOfCapabilities(&count, &size), S_OK);
  // The shortest interval the driver announces for the Y422 640x480 mode, which decides the
  // highest rate listed.
  LONGLONG fastest = 0;
  for (int i = 0; i < count; ++i) {
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    AM_MEDIA_TYPE* pmt = nullptr;
    ASSERT_EQ(camera.config->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    if (pmt->subtype == kSubtypeY422 && caps.MaxOutputSize.cx == 640)
      fastest = caps.MinFrameInterval;
    wt::DeleteMediaType(pmt);
  }
  // 10^7 / 30 is 333333.3: announced cut down as 333333, while the stream set below runs at
  // 333334.
  EXPECT_EQ(fastest, 333333);
  EXPECT_EQ(host.Items(IDC_FRAME_RATE).back(), "30.000");
  // 10^7 / 3.75 and 10^7 / 30, which the camera streams as its rounded-up intervals.
  ASSERT_TRUE(host.Choose(IDC_FRAME_RATE, "3.750"));
  EXPECT_EQ(camera.Streaming().llFrameInterval, 2666667);
  ASSERT_TRUE(host.Choose(IDC_FRAME_RATE, "30.000"));
  EXPECT_EQ(camera.Streaming().llFrameInterval, 333334);
  EXPECT_EQ(TakeBoxes(), Texts{});
}

// ---- memory channels ----

TEST_F(StreamPage, SaveWritesTheSelectionAndTheChannelAndLoadRestoresIt) {
  ASSERT_NO_FATAL_FAILURE(Open(L"1.31"));
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "800X600"));
  ASSERT_TRUE(host.Choose(IDC_FRAME_RATE, "7.500"));
  ASSERT_TRUE(host.Choose(IDC_MEMORY_CHANNEL, "Ch 2"));
  // Cleared so that the log holds the writes of Save alone, not those of the choices above.
  camera.sim->ClearLog();
  host.Click(IDC_MEMORY_SAVE);
  using W = std::pair<DWORD, DWORD>;
  // The whole sequence is compared, order included. Rate, mode and format codes sit in the top
  // three bits, so 2 becomes 0x40000000; the channel sits in the top four, so channel 2 becomes
  // 0x20000000. It is written before the last write, which starts the save.
  EXPECT_EQ(camera.RegisterWrites(),
            (std::vector<W>{{0xF0F00600, 2u << 29},  // 7.5 frames/s
                            {0xF0F00604, 2u << 29},  // mode 2 of format 1: Y800 800x600
                            {0xF0F00608, 1u << 29},
                            {0xF0F00620, 0x20000000},
                            {0xF0F00618, 0x80000000}}));

  // Something else, then channel 2 back.
  ASSERT_TRUE(host.Choose(IDC_VIDEO_FORMAT, "Y422"));
  // The stream has really changed, so the values found after loading cannot be leftovers.
  ASSERT_EQ(StreamedWidth(), 320);
  ASSERT_TRUE(host.Choose(IDC_MEMORY_CHANNEL, "Ch 2"));
  camera.sim->ClearLog();
  host.Click(IDC_MEMORY_LOAD);
  const auto writes = camera.RegisterWrites();
  ASSERT_FALSE(writes.empty());
  // The channel is selected in the camera before anything else is written. Later writes are not
  // compared, since applying the restored selection may cause some.
  EXPECT_EQ(writes[0], W(0xF0F00624, 0x20000000));
  EXPECT_EQ(host.Selected(IDC_VIDEO_FORMAT), "Y800");
  EXPECT_EQ(host.Selected(IDC_RESOLUTION), "800X600");
  EXPECT_EQ(host.Selected(IDC_FRAME_RATE), "7.500");
  ExpectPinFormat(kSubtypeY800, 800, 600);
  EXPECT_EQ(camera.Streaming().llFrameInterval, 1333333);
  EXPECT_EQ(TakeBoxes(), Texts{});
}

TEST_F(StreamPage, Channel0IsNeitherLoadedNorSaved) {
  ASSERT_NO_FATAL_FAILURE(Open(L"1.31"));
  ASSERT_EQ(host.Selected(IDC_MEMORY_CHANNEL), "Ch 0");
  // Each click is followed by TakeBoxes, so the same message is seen once for loading and once for
  // saving.
  camera.sim->ClearLog();
  host.Click(IDC_MEMORY_LOAD);
  EXPECT_EQ(TakeBoxes(), Texts{"Channel 0 is not used\n"});
  EXPECT_TRUE(camera.RegisterWrites().empty());
  host.Click(IDC_MEMORY_SAVE);
  EXPECT_EQ(TakeBoxes(), Texts{"Channel 0 is not used\n"});
  // Saving writes the format registers first, but no channel.
  for (const auto& w : camera.RegisterWrites()) {
    EXPECT_NE(w.first, 0xF0F00618u);
    EXPECT_NE(w.first, 0xF0F00620u);
  }
}

TEST_F(StreamPage, TheVendor320x240Y800ModeIsReadBackFromItsModeWord) {
  ASSERT_NO_FATAL_FAILURE(Open(L"1.31"));
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "320X240"));
  ASSERT_TRUE(host.Choose(IDC_MEMORY_CHANNEL, "Ch 1"));
  camera.sim->ClearLog();
  host.Click(IDC_MEMORY_SAVE);
  const auto writes = camera.RegisterWrites();
  ASSERT_GE(writes.size(), 3u);
  // The mode is the second register Save writes. Ordinary mode codes fill the top three bits and
  // are multiples of 0x20000000; 0x10000000 lies just below them, so it cannot be confused with
  // one of them.
  EXPECT_EQ(writes[1], std::make_pair(DWORD(0xF0F00604), DWORD(0x10000000)));
  // Moves the selection and the stream away, so that 320X240 can come back only through loading.
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "1024X768"));
  host.Click(IDC_MEMORY_LOAD);
  EXPECT_EQ(host.Selected(IDC_VIDEO_FORMAT), "Y800");
  EXPECT_EQ(host.Selected(IDC_RESOLUTION), "320X240");
  EXPECT_EQ(StreamedWidth(), 320);
}

// ---- Format_7 ----

TEST_F(StreamPage, AFormat7EntryShowsTheCamerasRegionAndTurnsTheRateListOff) {
  // Choosing the entry fills the group from the camera and enables it; going back to a fixed mode
  // clears and disables it again.
  ASSERT_NO_FATAL_FAILURE(Open(L"1.31"));
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "format7(1600X1200)"));
  // A Format_7 stream's rate follows from its region and packet size, so there is none to choose.
  EXPECT_TRUE(host.Items(IDC_FRAME_RATE).empty());
  EXPECT_FALSE(host.Enabled(IDC_FRAME_RATE));
  for (int id :
       {IDC_F7_START_H_TRACK, IDC_F7_END_V_TRACK, IDC_F7_PACKET_TRACK, IDC_F7_START_H_EDIT,
        IDC_F7_END_V_SPIN, IDC_F7_PACKET_EDIT, IDC_F7_SETTING, IDC_F7_WIDTH, IDC_F7_HEIGHT})
    EXPECT_TRUE(host.Enabled(id)) << id;
  // The limits are shown for information and stay disabled.
  EXPECT_FALSE(host.Enabled(IDC_F7_MAX_PACKET));
  EXPECT_FALSE(host.Enabled(IDC_F7_UNIT_PACKET));
  // The factory region is the whole sensor.
  EXPECT_EQ(host.Text(IDC_F7_MAX_WIDTH), "1600");
  EXPECT_EQ(host.Text(IDC_F7_MAX_HEIGHT), "1200");
  EXPECT_EQ(host.Text(IDC_F7_UNIT_WIDTH), "8");
  EXPECT_EQ(host.Text(IDC_F7_UNIT_HEIGHT), "2");
  EXPECT_EQ(host.Text(IDC_F7_START_H_EDIT), "0");
  EXPECT_EQ(host.Text(IDC_F7_END_H_EDIT), "1600");
  EXPECT_EQ(host.Text(IDC_F7_END_V_EDIT), "1200");
  EXPECT_EQ(host.Text(IDC_F7_WIDTH), "1600");
  EXPECT_EQ(host.Text(IDC_F7_HEIGHT), "1200");
  EXPECT_EQ(host.Position(IDC_F7_END_H_TRACK), 1600);
  EXPECT_EQ(host.Text(IDC_F7_MAX_PACKET), "4096");
  EXPECT_EQ(host.Text(IDC_F7_UNIT_PACKET), "8");
  // The packet size itself is not fixed here, just that trackbar and edit agree on it.
  EXPECT_EQ(host.Position(IDC_F7_PACKET_TRACK), std::stoi(host.Text(IDC_F7_PACKET_EDIT)));
  // Back to a fixed mode: the group is off again.
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "640X480"));
  EXPECT_TRUE(host.Enabled(IDC_FRAME_RATE));
  EXPECT_FALSE(host.Enabled(IDC_F7_SETTING));
  // The old limits are wiped and not merely disabled.
  EXPECT_EQ(host.Text(IDC_F7_MAX_WIDTH), "");
  EXPECT_EQ(TakeBoxes(), Texts{});
}

TEST_F(StreamPage, ViewAreaChecksShowTheirMessagesAndKeepTheAreaValid) {
  ASSERT_NO_FATAL_FAILURE(Open(L"1.31"));
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "format7(1600X1200)"));
  // What choosing the entry did at the camera is left out of the final check that editing writes
  // nothing.
  camera.sim->ClearLog();

  // Values typed one after the other: the boxes each shows, and what a control shows then.
  const char* const kSize = "Size must exist between MAX size and MIN size.\n";
  const char* const kPacket = "Size must exist between MAX packet and MIN packet.\n";
  // One edit and its result. The steps build on each other: 800 is stored as the left edge, so 400
  // as the right edge lies below it and is replaced by 1600. Reordering the steps changes the
  // expected values.
  struct Step {
    int edit;
    const char* typed;
    const char* box;  // null: none
    int nShows;
    const char* shown;
  } steps[] = {
      {IDC_F7_START_H_EDIT, "800", nullptr, IDC_F7_WIDTH, "800"},
      // End below start: the end becomes the maximum.
      {IDC_F7_END_H_EDIT, "400", "Check End position\n", IDC_F7_END_H_EDIT, "1600"},
      {IDC_F7_END_V_EDIT, "600", nullptr, IDC_F7_HEIGHT, "600"},
      // Start beyond end: refused, nothing stored.
      {IDC_F7_START_V_EDIT, "700", "Check Start position\n", IDC_F7_HEIGHT, "600"},
      // Start equal to end is taken (an image of height 0).
      {IDC_F7_START_V_EDIT, "600", nullptr, IDC_F7_HEIGHT, "0"},
      // A negative start becomes 0; an end beyond the maximum becomes the maximum.
      {IDC_F7_START_V_EDIT, "-5", kSize, IDC_F7_START_V_EDIT, "0"},
      {IDC_F7_END_V_EDIT, "5000", kSize, IDC_F7_END_V_EDIT, "1200"},
      // Packet sizes outside the camera's bounds.
      {IDC_F7_PACKET_EDIT, "9000", kPacket, IDC_F7_PACKET_EDIT, "4096"},
      {IDC_F7_PACKET_EDIT, "3", kPacket, IDC_F7_PACKET_EDIT, "8"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.edit) + " <- " + step.typed);
    host.Type(step.edit, step.typed);
    // Each step takes its boxes, so a message that came twice or belonged to another step would
    // show.
    EXPECT_EQ(TakeBoxes(), step.box ? Texts{step.box} : Texts{});
    EXPECT_EQ(host.Text(step.nShows), step.shown);
  }
  // The trackbars follow the edits.
  EXPECT_EQ(host.Position(IDC_F7_END_H_TRACK), 1600);
  EXPECT_EQ(host.Position(IDC_F7_START_V_TRACK), 0);

  // Trackbars and up-downs edit the same values.
  host.Drag(IDC_F7_START_H_TRACK, 160);
  EXPECT_EQ(host.Text(IDC_F7_START_H_EDIT), "160");
  // The right edge is 1600 since it was replaced above, and 1600 - 160 = 1440.
  EXPECT_EQ(host.Text(IDC_F7_WIDTH), "1440");
  host.Drag(IDC_F7_END_V_TRACK, 1000);
  EXPECT_EQ(host.Text(IDC_F7_END_V_EDIT), "1000");
  host.Spin(IDC_F7_END_H_SPIN, 1200);
  EXPECT_EQ(host.Text(IDC_F7_END_H_EDIT), "1200");
  EXPECT_EQ(host.Position(IDC_F7_END_H_TRACK), 1200);
  // 1200 - 160 = 1040; the left edge is the one dragged before.
  EXPECT_EQ(host.Text(IDC_F7_WIDTH), "1040");
  host.Drag(IDC_F7_PACKET_TRACK, 2048);
  EXPECT_EQ(host.Text(IDC_F7_PACKET_EDIT), "2048");
  EXPECT_EQ(TakeBoxes(), Texts{});

  // Nothing of this went to the camera.
  EXPECT_TRUE(camera.Entries(SIMCAM_LOG_FORMAT7_WRITE).empty());
  EXPECT_TRUE(camera.Entries(SIMCAM_LOG_FORMAT7_COMMIT).empty());
}

TEST_F(StreamPage, SettingWritesTheRegionAndTheStreamFollows) {
  ASSERT_NO_FATAL_FAILURE(Open(L"1.31"));
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "format7(1600X1200)"));
  // The right and bottom edges are exclusive: 800 - 160 = 640 wide and 600 - 120 = 480 high.
  host.TypeRegion(160, 120, 800, 600);
  EXPECT_EQ(host.Text(IDC_F7_WIDTH), "640");
  EXPECT_EQ(host.Text(IDC_F7_HEIGHT), "480");
  // Cleared so that the first write found below is the one the button causes.
  camera.sim->ClearLog();
  host.Click(IDC_F7_SETTING);
  EXPECT_EQ(TakeBoxes(), Texts{});

  const auto written = camera.Entries(SIMCAM_LOG_FORMAT7_WRITE);
  ASSERT_FALSE(written.empty());
  // The camera gets the region as width, height, left and top, although the page edits it as start
  // and end positions.
  EXPECT_EQ(written[0].nWidth, 640);
  EXPECT_EQ(written[0].nHeight, 480);
  EXPECT_EQ(written[0].nLeft, 160);
  EXPECT_EQ(written[0].nTop, 120);
  const auto committed = camera.Entries(SIMCAM_LOG_FORMAT7_COMMIT);
  // One click makes exactly one commit, however many writes lead up to it.
  ASSERT_EQ(committed.size(), 1u);
  EXPECT_EQ(committed[0].nWidth, 640);
  EXPECT_EQ(committed[0].nHeight, 480);
  // Without an edit of the packet size the camera's largest for the region is used.
  EXPECT_EQ(committed[0].nBytesPerPacket, 4096);

  ExpectPinFormat(kSubtypeY800, 640, 480);
  // 640 * 480 bytes in packets of 4096, 8000 packets a second: 75 packets, 9.375 ms.
  EXPECT_EQ(camera.Streaming().llFrameInterval, 93750);
  ExpectFrames(600, 640 * 480, 93750);

  // A smaller packet typed in: a slower stream.
  host.Type(IDC_F7_PACKET_EDIT, "1024");
  // The region is unchanged; only the packet size differs, to show that it sets the speed by
  // itself.
  host.Click(IDC_F7_SETTING);
  EXPECT_EQ(TakeBoxes(), Texts{});
  // 300 packets of 1024 bytes.
  EXPECT_EQ(camera.Streaming().llFrameInterval, 375000);
  // 300 packets at 8000 a second take 37.5 ms, four times the 9.375 ms of the packets of 4096
  // bytes.
  EXPECT_EQ(camera.Streaming().nBytesPerPacket, 1024);
  ExpectFrames(600, 640 * 480, 375000);
  // The typed size survives the setting and is not put back to the camera's largest.
  EXPECT_EQ(host.Text(IDC_F7_PACKET_EDIT), "1024");
}

TEST_F(StreamPage, DeactivationAppliesTheFormat7Region) {
  ASSERT_NO_FATAL_FAILURE(Open(L"no-trigger"));
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "format7(1280X960)"));
  // Both starts are 0 at this point, so the ends are also the width and height.
  host.Type(IDC_F7_END_H_EDIT, "320");
  host.Type(IDC_F7_END_V_EDIT, "240");
  camera.sim->ClearLog();
  // Closing is the step under test: the Setting button is never clicked, and Deactivate has to
  // apply the region. TearDown closes again, which then does nothing.
  host.Close();
  const auto committed = camera.Entries(SIMCAM_LOG_FORMAT7_COMMIT);
  ASSERT_EQ(committed.size(), 1u);
  EXPECT_EQ(committed[0].nWidth, 320);
  EXPECT_EQ(committed[0].nHeight, 240);
  // Read from the pin, as the page is gone by now.
  EXPECT_EQ(StreamedWidth(), 320);
  EXPECT_EQ(TakeBoxes(), Texts{});
}

TEST_F(StreamPage, ARegionTheCameraCannotStreamLeavesTheStreamAndShowsTheCamerasRegion) {
  ASSERT_NO_FATAL_FAILURE(Open(L"1.31"));
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "format7(1600X1200)"));
  // Applies the full sensor region first, so there is a running setting that the refused one must
  // leave alone.
  host.Click(IDC_F7_SETTING);
  ASSERT_EQ(TakeBoxes(), Texts{});
  ASSERT_EQ(StreamedWidth(), 1600);
  camera.sim->ClearLog();
  // 1001 is not on the camera's 8-pixel units: the camera refuses it.
  host.Type(IDC_F7_END_H_EDIT, "1001");
  host.Click(IDC_F7_SETTING);
  const auto written = camera.Entries(SIMCAM_LOG_FORMAT7_WRITE);
  // One attempt, refused: the page does not try again with adjusted values.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_FALSE(written[0].bSucceeded);
  EXPECT_EQ(StreamedWidth(), 1600);
  // The log was cleared after the first setting, so any change here would come from the refused
  // region.
  EXPECT_TRUE(camera.Entries(SIMCAM_LOG_FORMAT_CHANGE).empty());
  // The page shows what the camera kept.
  EXPECT_EQ(host.Text(IDC_F7_END_H_EDIT), "1600");
  // Derived from the restored right edge, 1600 - 0, and no longer from the typed 1001.
  EXPECT_EQ(host.Text(IDC_F7_WIDTH), "1600");
}

TEST_F(StreamPage, ASecondActivationWithoutANewConnectionLeavesThePageEmptyAndInactive) {
  ASSERT_NO_FATAL_FAILURE(Open(L"1.31"));
  // Called on the page directly, leaving host.page open: Close would have released the page too.
  ASSERT_EQ(host.page->Deactivate(), S_OK);
  const RECT place = {0, 0, 400, 300};
  ASSERT_EQ(host.page->Activate(host.frame, &place, FALSE), S_OK);
  // The first dialog is gone, so the host needs the new window for its helpers and for TearDown,
  // which deactivates this second activation.
  host.dialog = GetWindow(host.frame, GW_CHILD);
  ASSERT_TRUE(host.dialog);
  // Deactivation let go of the pin's interfaces: nothing to list, controls ignored.
  EXPECT_TRUE(host.Items(IDC_VIDEO_FORMAT).empty());
  camera.sim->ClearLog();
  host.Click(IDC_MEMORY_SAVE);
  host.Click(IDC_F7_SETTING);
  // The entire log is empty: the clicks reached the page, and it passed none of them on to the
  // camera.
  EXPECT_TRUE(camera.Log().empty());
  EXPECT_EQ(TakeBoxes(), Texts{});
}

TEST_F(StreamPage, WithoutIAMStreamConfigTheObjectIsRefusedWithItsMessage) {
  ASSERT_TRUE(camera.Make(L"1.31"));
  // The filter is no pin: neither the property set of its filter nor a stream config.
  HRESULT hr = S_OK;
  // Built without PageHost, since SetObjects is expected to fail and there is nothing to activate.
  CUnknown* created = NewComObject<CStreamControlPage>(nullptr, &hr);
  ASSERT_TRUE(created);
  ComPtr<IPropertyPage> page;
  ASSERT_EQ(created->NonDelegatingQueryInterface(IID_IPropertyPage, page.PutVoid()), S_OK);
  IUnknown* object = camera.filter.Get();
  // A missing property set alone would be tolerated, as the tests with OddStreamConfig show; the
  // missing IAMStreamConfig is what makes the page refuse the object.
  EXPECT_EQ(page->SetObjects(1, &object), E_NOINTERFACE);
  // Both messages in the order shown, compared letter for letter with the page's own strings.
  EXPECT_EQ(TakeBoxes(),
            (Texts{"Failed IID_IKsPropertySet\n", "Failed QeuryInterface PropertySet\n"}));
  // Only IUnknown and IPropertyPage.
  ComPtr<IUnknown> other;
  EXPECT_EQ(page->QueryInterface(IID_IPropertyPage2, other.PutVoid()), E_NOINTERFACE);
  EXPECT_EQ(page->QueryInterface(IID_ISpecifyPropertyPages, other.PutVoid()), E_NOINTERFACE);
  EXPECT_EQ(page->QueryInterface(IID_IUnknown, other.PutVoid()), S_OK);
}

// A stream configuration of a driver that says odd things: its record size, its capability
// count and each capability's format block are its own.
class OddStreamConfig : public SingleInterface<IAMStreamConfig, &IID_IAMStreamConfig> {
 public:
  // Counts the calls and does nothing else, which lets a test show that the page applied a format
  // or that it did not.
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE*) override {
    ++nSetFormat;
    return S_OK;
  }
  // There is no current format, so the page has to cope without one to select.
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override {
    if (!ppmt) return E_POINTER;
    *ppmt = nullptr;
    return E_FAIL;
  }
  STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override {
    *piCount = int(formats.size());
    *piSize = nCapsSize;
    return S_OK;
  }
  STDMETHODIMP GetStreamCaps(int i, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override {
    // Past the last capability the answer is S_FALSE with no type and an untouched record.
    if (i < 0 || size_t(i) >= formats.size()) return S_FALSE;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    // Each capability is one pixel wider than the last, so every one gets an entry of its own:
    // capability 1 is listed as 641X480. Equal cropping sizes mark it as a fixed mode.
    caps.MinCroppingSize = caps.MaxCroppingSize = caps.MaxOutputSize = {640 + i, 480};
    caps.MinFrameInterval = 333333;
    caps.MaxFrameInterval = 666666;
    std::memcpy(pSCC, &caps, sizeof caps);
    *ppmt = formats[size_t(i)].NewCopy();
    // Every type handed out holds a reference on this, until it is freed.
    (*ppmt)->pUnk = types.Get();
    // Pairs with the pUnk set above: DeleteMediaType releases that pointer, so the count on types
    // falls again once a type is properly freed.
    types->AddRef();
    // Returned after the type has been handed out, so even with S_FALSE the caller owns a type and
    // has to free it.
    return capsResult;
  }
  // The size that is announced. GetStreamCaps writes the full record whatever this says, so a
  // caller has to compare the size before asking for one.
  int nCapsSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  std::vector<MediaType> formats;
  HRESULT capsResult = S_OK;
  int nSetFormat = 0;
  // The object each type handed out points to; its reference count tells how many are still alive.
  ComPtr<IUnknown> types = ComPtr<IUnknown>::Adopt(new SingleInterface<IUnknown, &IID_IUnknown>);
};

// References on the types' unknown besides the config's own.
ULONG TypesNotFreed(OddStreamConfig& config) {
  // Release returns the count that is left. With two types not freed the config and they hold 3,
  // AddRef makes it 4, Release returns 3, and less the config's own reference that is 2.
  config.types->AddRef();
  return config.types->Release() - 1;
}

TEST_F(StreamPage, AnotherCapabilityRecordSizeLeavesThePageEmptyAndInactive) {
  ComPtr<OddStreamConfig> config = ComPtr<OddStreamConfig>::Adopt(new OddStreamConfig);
  // Any size other than that of VIDEO_STREAM_CONFIG_CAPS serves here.
  config->nCapsSize = 100;
  config->formats.assign(3, VideoType(kSubtypeY800, 640, 480, 8, FourCC("Y800"), -1, TRUE));
  // No pin, so no filter with the driver's property set either.
  ASSERT_TRUE(host.Open(config.Get()));
  EXPECT_EQ(TakeBoxes(), Texts{"Failed IID_IKsPropertySet\n"});
  EXPECT_TRUE(host.Items(IDC_VIDEO_FORMAT).empty());
  EXPECT_TRUE(host.Items(IDC_RESOLUTION).empty());
  host.Click(IDC_F7_SETTING);
  host.Click(IDC_MEMORY_LOAD);
  // Neither button led to a format being set on the pin.
  EXPECT_EQ(config->nSetFormat, 0);
  EXPECT_EQ(TakeBoxes(), Texts{});
}

// A driver may answer S_FALSE with a type: the capability is not listed and its type is freed.
TEST_F(StreamPage, EveryTypeTheDriverHandsOutIsFreed) {
  for (const HRESULT result : {S_OK, S_FALSE}) {
    SCOPED_TRACE(HrString(result));
    ComPtr<OddStreamConfig> config = ComPtr<OddStreamConfig>::Adopt(new OddStreamConfig);
    // Three capabilities of the same subtype, which the format list shows as one entry.
    config->formats.assign(3, VideoType(kSubtypeY800, 640, 480, 8, FourCC("Y800"), -1, TRUE));
    config->capsResult = result;
    PageHost page;
    ASSERT_TRUE(page.Open(config.Get()));
    EXPECT_EQ(page.Items(IDC_VIDEO_FORMAT).size(), result == S_OK ? 1u : 0u);
    if (result == S_OK) {
      ASSERT_EQ(page.Items(IDC_FRAME_RATE), Texts{"15.000"});
      ASSERT_TRUE(page.Choose(IDC_FRAME_RATE, "15.000"));  // one more type, to apply
      EXPECT_EQ(config->nSetFormat, 1);
    }
    // The page may keep types while it is open, so they are counted after it is closed.
    page.Close();
    EXPECT_EQ(TypesNotFreed(*config.Get()), 0u);
    // Drops the message about the missing property set, which each opening brings here.
    TakeBoxes();
  }
}

TEST_F(StreamPage, CapabilitiesWithoutAFullVideoHeaderAndBeyondThirtyAreNotListed) {
  ComPtr<OddStreamConfig> config = ComPtr<OddStreamConfig>::Adopt(new OddStreamConfig);
  MediaType y422 = VideoType(kSubtypeY422, 640, 480, 16, FourCC("Y422"), -1, TRUE);
  MediaType shortHeader = y422;
  // The type still names itself a video format, so the page has to go by the length of the block
  // before reading the header.
  shortHeader.format.resize(40);  // less than a VIDEOINFOHEADER
  MediaType y800 = VideoType(kSubtypeY800, 640, 480, 8, FourCC("Y800"), -1, TRUE);
  config->formats = {shortHeader};
  // With the short one in front, the 30 usable types are capabilities 1 to 30, which fill the
  // table exactly. The short one takes up no place in it.
  for (int i = 0; i < 30; ++i) config->formats.push_back(y422);
  config->formats.push_back(y800);  // the 31st the page could keep
  ASSERT_TRUE(host.Open(config.Get()));
  TakeBoxes();
  // The Y800 type came after the table was full, so its format does not appear.
  EXPECT_EQ(host.Items(IDC_VIDEO_FORMAT), Texts{"Y422"});
  // The fixed lists keep their first ten.
  const Texts resolutions = host.Items(IDC_RESOLUTION);
  ASSERT_EQ(resolutions.size(), 10u);
  EXPECT_EQ(resolutions[0], "641X480");  // capability 0 had no header to go by
  // Ten entries, capabilities 1 to 10, so the widths run from 641 to 650.
  EXPECT_EQ(resolutions[9], "650X480");
}

// The picture in docs/: a Format_7 mode with a region of interest.
TEST_F(StreamPage, PictureOfAFormat7Mode) {
  ASSERT_NO_FATAL_FAILURE(Open(L"1.31"));
  ASSERT_TRUE(host.Choose(IDC_RESOLUTION, "format7(1600X1200)"));
  host.TypeRegion(160, 120, 800, 600);
  host.Click(IDC_F7_SETTING);
  ASSERT_TRUE(host.Choose(IDC_MEMORY_CHANNEL, "Ch 1"));
  EXPECT_EQ(TakeBoxes(), Texts{});
  const std::string path = Option("screenshot");
  // The steps above are checked in any case; without the option only the picture is left out.
  if (path.empty()) GTEST_SKIP() << "--screenshot=PATH not given";
  SetForegroundWindow(host.frame);
  // Paints the frame and all its children at once instead of waiting for paint messages; the pump
  // then gives whatever is still queued time to finish.
  RedrawWindow(host.frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  host.Pump(500);
  std::string error;
  EXPECT_TRUE(SaveWindowPicture(host.frame, path, &error)) << error;
  std::printf("[ info ] picture of the page: %s\n", path.c_str());
}

// ---- driver access ----

// A property set that records every call and answers as a driver whose register reads give
// the address plus one.
class RecordingPropertySet : public SingleInterface<IKsPropertySet, &IID_IKsPropertySet> {
 public:
  // One call as it arrived. The data is a copy, since the caller's record need not outlive the
  // call. bSameBuffer tells whether instance and data were the same memory, as the tests expect of
  // register and Format_7 records.
  struct Call {
    bool bSet;
    GUID set;
    DWORD id;
    bool bSameBuffer;
    DWORD cbInstance, cbData;
    DWORD dwReturnedBefore;  // Get only
    std::vector<BYTE> data;
  };
  STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID pInstance, DWORD cbInstance, LPVOID pData,
                   DWORD cbData) override {
    Record(true, set, id, pInstance, cbInstance, pData, cbData, 0);
    // The address stands at byte 24 of the record and is remembered for the next Get, as a driver
    // does between the two halves of a register access.
    if (id == iidc::CAMREG_ADDRESS) std::memcpy(&address, static_cast<BYTE*>(pData) + 24, 4);
    return S_OK;
  }
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID pInstance, DWORD cbInstance, LPVOID pData,
                   DWORD cbData, DWORD* pcbReturned) override {
    // Keeps the count as the caller passed it in, so a test can see that it was cleared. A missing
    // pointer is recorded as all ones, which differs from a cleared count.
    Record(false, set, id, pInstance, cbInstance, pData, cbData, pcbReturned ? *pcbReturned : ~0u);
    if (id == iidc::CAMREG_VALUE) {
      const DWORD value = address + 1;
      std::memcpy(static_cast<BYTE*>(pData) + 24, &value, 4);
    }
    if (pcbReturned) *pcbReturned = 100000;  // more than was passed: not to be believed
    // The record was filled in before, whatever the result, so a caller that copies data without
    // checking the result is caught.
    return getResult;
  }
  STDMETHODIMP QuerySupported(REFGUID, DWORD, DWORD*) override { return E_NOTIMPL; }

  std::vector<Call> calls;
  HRESULT getResult = S_OK;
  DWORD address = 0;

 private:
  // Both directions go through here, before a Get changes the buffer, so data shows what the
  // caller sent.
  void Record(bool bSet, REFGUID set, DWORD id, LPVOID pInstance, DWORD cbInstance, LPVOID pData,
              DWORD cbData, DWORD returned) {
    const BYTE* p = static_cast<const BYTE*>(pData);
    calls.push_back({bSet, set, id, pInstance == pData, cbInstance, cbData, returned,
                     std::vector<BYTE>(p, p + cbData)});
  }
};

// The 32-bit word at a byte offset of a recorded call. Past the end it gives 0 instead of reading
// outside, which a comparison with a nonzero value then reports.
uint32_t Word(const std::vector<BYTE>& data, size_t offset) {
  uint32_t v = 0;
  if (offset + 4 <= data.size()) std::memcpy(&v, data.data() + offset, 4);
  return v;
}

TEST(CameraDriver, RegistersGoThroughTheAddressAndValueRecords) {
  ComPtr<RecordingPropertySet> props =
      ComPtr<RecordingPropertySet>::Adopt(new RecordingPropertySet);
  campages::CameraDriver driver(props.Get());
  // The property set answers the selected address plus one, so this value proves that the address
  // was stored before the value was read.
  EXPECT_EQ(driver.ReadRegister(0xF0F00400), 0xF0F00401u);
  driver.WriteRegister(0xF0F00624, 0x20000000);
  const GUID registers = iidc::ToPlatformGuid<GUID>(iidc::PROPSETID_CAMERA_REGISTERS);
  // Two calls for each access: the address with id 10, then the value with id 11, got for a read
  // and set for a write.
  ASSERT_EQ(props->calls.size(), 4u);
  struct Want {
    bool bSet;
    DWORD id;
    uint32_t word;
  } want[] = {
      {true, 10, 0xF0F00400}, {false, 11, 0}, {true, 10, 0xF0F00624}, {true, 11, 0x20000000}};
  for (size_t i = 0; i < 4; ++i) {
    const auto& c = props->calls[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(c.bSet, want[i].bSet);
    EXPECT_EQ(c.set, registers);
    EXPECT_EQ(c.id, want[i].id);
    EXPECT_TRUE(c.bSameBuffer);
    EXPECT_EQ(c.cbInstance, 176u);
    EXPECT_EQ(c.cbData, 176u);
    if (c.bSet) {
      EXPECT_EQ(Word(c.data, 24), want[i].word);
    }
    if (!c.bSet) {
      // CameraDriver clears the count before the Get, so a driver that leaves it alone cannot make
      // it look filled.
      EXPECT_EQ(c.dwReturnedBefore, 0u);
    }
  }
}

TEST(CameraDriver, FeaturesAndFormat7UseTheirRecords) {
  ComPtr<RecordingPropertySet> props =
      ComPtr<RecordingPropertySet>::Adopt(new RecordingPropertySet);
  campages::CameraDriver driver(props.Get());
  iidc::CameraFeatureRecord record = {};
  record.nMinimum = 1;
  record.nMaximum = 2;
  // Two 16-bit halves in one word: 0x02BC is 700 and 0x01F4 is 500.
  record.nValue = 0x02BC01F4;
  record.dwFlags = iidc::FEATURE_FLAG_AUTO;
  EXPECT_EQ(driver.SetFeatureRecord(iidc::kFeatureWhiteBalance, record), S_OK);
  ASSERT_EQ(props->calls.size(), 1u);
  EXPECT_EQ(props->calls[0].set, iidc::ToPlatformGuid<GUID>(iidc::PROPSETID_CAMERA_FEATURES));
  EXPECT_EQ(props->calls[0].id, 3u);
  EXPECT_EQ(props->calls[0].cbData, 40u);
  // In the 40-byte record the value is at offset 32 and the flags follow at 36.
  EXPECT_EQ(Word(props->calls[0].data, 32), 0x02BC01F4u);
  EXPECT_EQ(Word(props->calls[0].data, 36), iidc::FEATURE_FLAG_AUTO);

  // A Get that does not answer exactly S_OK leaves the record alone.
  props->getResult = S_FALSE;
  iidc::CameraFeatureRecord got = record;
  // The property set reported S_FALSE, a success code, and still the record must keep its old
  // value. The setting stays in force below without effect, as Set always answers S_OK.
  EXPECT_FALSE(driver.GetFeature(iidc::kFeatureGain, got));
  EXPECT_EQ(got.nValue, 0x02BC01F4);

  driver.SelectFormat7Mode({5, 1});
  iidc::Format7Record f7 = {};
  campages::Format7ViewArea area;
  area.startH = 160;
  area.endH = 800;
  area.startV = 120;
  area.endV = 600;
  area.bytesPerPacket = 1024;
  // Turns edges into a position and a size: 800 - 160 = 640 and 600 - 120 = 480.
  campages::FillFormat7Record(area, f7);
  driver.WriteFormat7(f7);
  driver.CommitFormat7(f7);
  // One Set and one Get for the features, then the mode selection, the write and the commit at
  // positions 2 to 4.
  ASSERT_EQ(props->calls.size(), 5u);
  const auto& select = props->calls[2];
  EXPECT_EQ(select.id, 22u);
  EXPECT_EQ(select.cbData, 8u);
  EXPECT_EQ(Word(select.data, 0), 5u);
  EXPECT_EQ(Word(select.data, 4), 1u);
  for (size_t i : {3u, 4u}) {
    const auto& c = props->calls[i];
    // The write and the commit carry the same record and differ in their id alone.
    EXPECT_EQ(c.id, i == 3 ? 17u : 23u);
    EXPECT_TRUE(c.bSameBuffer);
    EXPECT_EQ(c.cbData, 72u);
    // A region 640 wide and 480 high.
    EXPECT_EQ(Word(c.data, 32), 0x028001E0u);
    EXPECT_EQ(Word(c.data, 40), 1024u);
    EXPECT_EQ(Word(c.data, 44), 160u);
    EXPECT_EQ(Word(c.data, 48), 120u);
    EXPECT_EQ(Word(c.data, 52), 640u);
    EXPECT_EQ(Word(c.data, 56), 480u);
  }
}

// With the trace switched on, every failed driver call says what failed; nothing otherwise.
TEST(CameraDriver, FailedCallsAreTracedWhenTheTraceIsOn) {
  ComPtr<RecordingPropertySet> props =
      ComPtr<RecordingPropertySet>::Adopt(new RecordingPropertySet);
  campages::CameraDriver driver(props.Get());
  iidc::CameraFeatureRecord record = {};
  // On first and off last, so the trace is off again when this test ends.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "trace on" : "trace off");
    SetTraceVariable(on);
    // The switch is read again after the variable has changed; the calls below then follow the new
    // state.
    ReloadTraceSwitch();
    DebugOutput output;
    props->getResult = S_OK;
    // These two calls succeed and must leave no line, so the lines counted below come from the
    // failing ones.
    driver.ReadRegister(0xF0F00400);
    EXPECT_TRUE(driver.GetFeature(iidc::kFeatureGain, record));
    props->getResult = E_FAIL;
    // The Set that selects the address still succeeds; it is the Get of the value that fails, and
    // the line names the address.
    driver.ReadRegister(0xF0F00608);
    // Only exactly S_OK brings a feature's record.
    props->getResult = S_FALSE;
    EXPECT_FALSE(driver.GetFeature(iidc::kFeatureGain, record));
    const std::vector<std::string> lines = output.LinesWith("camera driver: ");
    // Register address and result in hexadecimal: 0x80004005 is E_FAIL and 0x00000001 is S_FALSE.
    // The feature is given by its decimal id.
    const std::vector<std::string> expected = {"camera driver: ReadRegister F0F00608: 0x80004005",
                                               "camera driver: GetFeature 8: 0x00000001"};
    // Fatal on purpose: more than two lines would take the loop past the end of expected.
    ASSERT_EQ(lines.size(), on ? 2u : 0u);
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
  }
}

// A null property set is allowed, since a page may open on an object without one. Reads give 0,
// writes do nothing, and the calls that return a result answer false or E_POINTER.
TEST(CameraDriver, WithoutAPropertySetNothingIsCalled) {
  campages::CameraDriver driver(nullptr);
  EXPECT_EQ(driver.ReadRegister(0xF0F00400), 0u);
  driver.WriteRegister(0xF0F00400, 1);
  iidc::CameraFeatureRecord record = {};
  EXPECT_FALSE(driver.GetFeature(0, record));
  EXPECT_EQ(driver.SetFeature(0, record), E_POINTER);
  EXPECT_EQ(driver.SelectFormat7Mode({0, 0}), E_POINTER);
}

// ---- solmet.ax ----

std::wstring ClassKey(const GUID& clsid) {
  WCHAR sz[40];
  StringFromGUID2(clsid, sz, 40);
  return std::wstring(L"CLSID\\") + sz;
}

// A page class and the name its registry key has to carry.
struct PageClass {
  const GUID* clsid;
  const wchar_t* name;
};
const PageClass kPageClasses[] = {
    {&CLSID_VideoProcAmpPage, L"Quor Video Proc Amp Property Page"},
    {&CLSID_CameraControlPage, L"Quor Camera Control Property Page"},
    {&CLSID_StreamControlPage, L"Quor Stream Control Property Page"},
};

TEST(Solmet, Regsvr32RegistersThePagesAndNoFilterThenRemovesThem) {
  ASSERT_FALSE(Option("solmet").empty()) << "--solmet=PATH not given";
  // The second argument asks for unregistering, so false registers here and true removes the keys
  // at the end.
  ASSERT_EQ(Regsvr32Module(Option("solmet"), false), 0);
  for (const PageClass& c : kPageClasses) {
    // Starts with the six characters of CLSID and a backslash; cutting them off leaves the braced
    // id, under which a filter would have its Instance entry.
    const std::wstring key = ClassKey(*c.clsid);
    EXPECT_EQ(RegistryString(key, nullptr), c.name);
    EXPECT_EQ(RegistryString(key + L"\\InprocServer32", nullptr), WindowsPath(Option("solmet")));
    EXPECT_EQ(RegistryString(key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    // No filter: nothing in the DirectShow filters category.
    EXPECT_TRUE(RegistryString(std::wstring(L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}"
                                            L"\\Instance\\") +
                                   ClassKey(*c.clsid).substr(6),
                               L"FriendlyName")
                    .empty());
  }
  // The registered stream page is what a host creates.
  ComPtr<IPropertyPage> page;
  EXPECT_EQ(CoCreateInstance(CLSID_StreamControlPage, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IPropertyPage, page.PutVoid()),
            S_OK);
  // The object is released before the module is unregistered.
  page.Reset();

  // Unregistering has to remove each class key again, so an empty default value is expected below.
  ASSERT_EQ(Regsvr32Module(Option("solmet"), true), 0);
  for (const PageClass& c : kPageClasses)
    EXPECT_TRUE(RegistryString(ClassKey(*c.clsid), nullptr).empty());
}

TEST(Solmet, ExportsByOrdinal) {
  HMODULE module = LoadModule("solmet");
  ASSERT_TRUE(module);
  const char* names[] = {"VFWWDMExtension", "DllCanUnloadNow",   "DllGetClassObject",
                         "DllMain",         "DllRegisterServer", "DllUnregisterServer"};
  for (int ordinal = 1; ordinal <= 6; ++ordinal) {
    // A number in place of the name pointer looks the export up by ordinal.
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    EXPECT_TRUE(byOrdinal) << ordinal;
    // The names stand in ordinal order from 1, so ordinal 1 belongs to names[0]. Equal addresses
    // prove that number and name lead to the same function.
    EXPECT_EQ(byOrdinal, GetProcAddress(module, names[ordinal - 1])) << names[ordinal - 1];
  }
}

int g_addPageCalls = 0;
// Would count each page the extension adds. It answers TRUE, so a caller that adds pages is not
// stopped after the first.
BOOL CALLBACK CountAddPage(HPROPSHEETPAGE, LPARAM) {
  ++g_addPageCalls;
  return TRUE;
}

TEST(Solmet, VFWWDMExtensionAddsNoPage) {
  HMODULE module = LoadModule("solmet");
  ASSERT_TRUE(module);
  using Extension = DWORD(WINAPI*)(LPVOID, LPFNADDPROPSHEETPAGE, LPARAM);
  auto extension = reinterpret_cast<Extension>(
      reinterpret_cast<void*>(GetProcAddress(module, "VFWWDMExtension")));
  ASSERT_TRUE(extension);
  g_addPageCalls = 0;
  EXPECT_EQ(extension(nullptr, &CountAddPage, 0), 0u);
  // The arguments are arbitrary and need not make sense: the result is 0 whether they are set or
  // null.
  EXPECT_EQ(extension(reinterpret_cast<LPVOID>(&CountAddPage), &CountAddPage, LPARAM(-1)), 0u);
  EXPECT_EQ(extension(nullptr, nullptr, 0), 0u);
  EXPECT_EQ(g_addPageCalls, 0);
}

TEST(Solmet, ItsStreamPageOpensOnTheCamerasPin) {
  ComPtr<IPropertyPage> page;
  // Made straight from the module file, so it does not depend on the registration test having run.
  ASSERT_EQ(CreateFromOption("solmet", CLSID_StreamControlPage, IID_IPropertyPage, page.PutVoid()),
            S_OK);
  PROPPAGEINFO info = {};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"Zelk Video Stream Control");
  CoTaskMemFree(info.pszTitle);
  // A dialog unit is larger than a pixel at the dialog's font, so the size in pixels has to exceed
  // the numbers in the template.
  EXPECT_GT(info.size.cx, 321);  // 321 x 240 dialog units
  EXPECT_GT(info.size.cy, 240);
  // The module makes the two camera pages too, with their tab titles.
  const struct {
    const CLSID* clsid;
    const wchar_t* title;
  } others[] = {{&CLSID_CameraControlPage, L"Zelk Camera Control"},
                {&CLSID_VideoProcAmpPage, L"Zelk Video Control"}};
  for (const auto& o : others) {
    ComPtr<IPropertyPage> other;
    ASSERT_EQ(CreateFromOption("solmet", *o.clsid, IID_IPropertyPage, other.PutVoid()), S_OK);
    PROPPAGEINFO otherInfo = {};
    ASSERT_EQ(other->GetPageInfo(&otherInfo), S_OK);
    EXPECT_STREQ(otherInfo.pszTitle, o.title);
    CoTaskMemFree(otherInfo.pszTitle);
  }

  // The camera is declared before the host, so the page is closed before the camera's graph is
  // taken apart.
  Camera camera;
  ASSERT_TRUE(camera.Make(L"1.31"));
  PageHost host;
  // The page from the module is passed in, so PageHost does not make one of this program's own.
  ASSERT_TRUE(host.Open(camera.pin.Get(), page));
  EXPECT_EQ(host.Items(IDC_VIDEO_FORMAT).size(), 6u);
  EXPECT_EQ(host.Selected(IDC_RESOLUTION), "640X480");
  ASSERT_TRUE(host.Choose(IDC_VIDEO_FORMAT, "Y422"));
  MediaType mt = camera.Format();
  EXPECT_EQ(mt.subtype, kSubtypeY422);
  // Nothing is left to apply.
  EXPECT_EQ(host.page->Apply(), S_FALSE);
  EXPECT_EQ(host.page->IsPageDirty(), S_FALSE);
  host.Close();
}

TEST(Solmet, VersionRecord) {
  ASSERT_FALSE(Option("solmet").empty());
  VersionRecord v;
  ASSERT_TRUE(v.Load(WindowsPath(Option("solmet"))));
  UINT length = 0;
  auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(v.Query(L"\\", &length));
  ASSERT_NE(fixed, nullptr);
  // Major version in the high word and minor in the low one: 1.1 for the file and 1.0 for the
  // product, matching the two version strings below.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
  auto* translation = static_cast<const WORD*>(v.Query(L"\\VarFileInfo\\Translation", &length));
  ASSERT_NE(translation, nullptr);
  // One pair of 16-bit words, language and code page. Written in hexadecimal one after the other
  // they name the string block, 040904B0.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 0x04B0);
  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"Comments", L"1394 Camera Extension dll"},
      {L"FileDescription", L"1394 Hi-Res Camera Extension dll"},
      {L"FileVersion", L"1, 1, 0, 0"},
      {L"InternalName", L"solmet.ax"},
      {L"LegalTrademarks", L""},
      {L"OriginalFilename", L"solmet.ax"},
      {L"PrivateBuild", L""},
      {L"ProductName", L"1394 Extension DLL"},
      {L"ProductVersion", L"1, 0, 0, 0"},
      {L"SpecialBuild", L""},
  };
  for (const auto& [key, value] : strings) {
    auto* text = static_cast<const wchar_t*>(
        v.Query(std::wstring(L"\\StringFileInfo\\040904B0\\") + key, &length));
    EXPECT_NE(text, nullptr) << Narrow(key);
    // A missing string is compared as "(none)", because a std::wstring cannot be built from null.
    // Entries expected to be empty still have to exist.
    EXPECT_EQ(std::wstring(text ? text : L"(none)"), value) << Narrow(key);
  }
}

TEST(Solmet, TabTitlesAreInTheKoreanStringTable) {
  HMODULE module = LoadModule("solmet");
  ASSERT_TRUE(module);
  // String ids of the tab titles. 3, 5 and 6 divided by 16 give 0, so all three are in block 1.
  const std::pair<int, const wchar_t*> titles[] = {
      {3, L"Zelk Camera Control"}, {5, L"Zelk Video Stream Control"}, {6, L"Zelk Video Control"}};
  for (const auto& t : titles) {
    // String tables are stored in blocks of 16: block id / 16 + 1.
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(t.first / 16 + 1),
                                  MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN));
    EXPECT_TRUE(found) << t.first;
    WCHAR text[64] = {};
    // FindResourceExW asked for the Korean table by name of its language; this call lets the
    // system choose the language and still has to find the same text.
    EXPECT_GT(LoadStringW(module, UINT(t.first), text, 64), 0) << t.first;
    EXPECT_STREQ(text, t.second);
  }
}

}  // namespace
}  // namespace wt
