// The camera control and video proc amp pages on simcam.ax's capture filter: the pages and
// their resources are linked into this program (so that their message boxes are recorded),
// the camera is the simulated one, made by CLSID, and its log shows what the pages wrote.
// A driver of this program's own shows what the pages make of values a trackbar cannot hold.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "camera_pages.h"
#include "harness.h"
#include "driver_records.h"
#include "iidc_registers.h"
#include "msgbox.h"
#include "simcam.h"
#include "solmet.h"
#include "window_picture.h"

namespace wt {
namespace {

using iidc::FEATURE_FLAG_AUTO;
using iidc::FEATURE_FLAG_AUTO_AVAILABLE;
using iidc::FEATURE_FLAG_ONE_PUSH;

// Controls of the trigger group and the register box.
enum {
  // GetDlgItem looks these numbers up in the dialogs linked into this program, so each has to
  // match the resource script. Item() returns a null window for a number the dialog lacks, and the
  // messages sent to it then read back as zero.
  kMode = 3053,
  kExternal = 3054,
  kSoftware = 3055,
  kToggle = 3056,
  kCameraDefault = 3057,
  kCaption = 3120,
  kParameter = 3122,
  kExposure = 3123,
  kInterval = 3124,
  kEnable = 3125,
  kAddress = 3063,
  kValue = 3064,
  kRead = 3065,
  kWrite = 3066,
  kVideoDefault = 3085,
  kRedTrack = 3058,
  kRedEdit = 3059,
  kBlueTrack = 3060,
  kBlueEdit = 3061,
  kWbAuto = 3062,
  kWbMin = 3112,
  kWbMax = 3113,
  kOnePush = 3114
};
// Rows: zoom and focus of the camera control page, gain of the video proc amp page.
struct RowIds {
  // One row of a page: its dialog controls, and the id under which the driver knows the feature.
  // The same id is passed to Camera::Feature, compared with nFeature in the camera's log, and used
  // as the index into FakeDriver's arrays.
  int trackbar, edit, autoBox, minStatic, maxStatic;
  uint32_t feature;
};
const RowIds kZoom = {3027, 3028, 3029, 3115, 3116, 11};
const RowIds kFocus = {3030, 3031, 3032, 3090, 3091, 10};
const RowIds kIris = {3036, 3037, 3038, 3098, 3099, 9};
const RowIds kGain = {3070, 3071, 3072, 3088, 3089, 8};
const RowIds kBrightness = {3067, 3068, 3069, 3086, 3087, 0};

// Full register addresses as the camera's log reports them and as the address box of the video
// page takes them, so the expected write lists can be compared word for word.
constexpr uint32_t kTriggerMode = 0xF0F00830, kTriggerDelay = 0xF0F00834,
                   kSoftwareTriggerReg = 0xF0F0062C, kMode14Times = 0xF2F10114,
                   kVendorTriggerState = 0xF2F10104;

// ---- message boxes ----

struct Box {
  std::string text;
  UINT type;
};
// The handler gets nothing but text and type, so the record has to be global. As a function's
// static it is built at first use, whatever the order of initialisation. It grows until a test or
// Page::Open clears it.
std::vector<Box>& Boxes() {
  static std::vector<Box> boxes;
  return boxes;
}
// Shows no window and answers IDOK at once; a real modal box would stop the test until somebody
// pressed OK. The text is narrowed character by character, which keeps ASCII messages intact.
int RecordBox(const WCHAR* text, UINT type) {
  Boxes().push_back({std::string(text, text + lstrlenW(text)), type});
  return IDOK;
}

// This program is the module the pages take their dialogs and titles from; the camera and
// solmet.ax (for the system's property frame) are registered as a setup program would.
class Environment : public testing::Environment {
 public:
  void SetUp() override {
    // The module is attached before a page is created, since pages take their dialogs and titles
    // from it. The handler also has to be in place before a page can report anything.
    DShowAttachModule(GetModuleHandleW(nullptr), nullptr, 0);
    SetMessageBoxHandler(&RecordBox);
    // The two libraries are found through this program's own options. Without the registration the
    // CoCreateInstance calls by CLSID would find neither the camera nor the pages of solmet.ax.
    ASSERT_EQ(0, Regsvr32Module(Option("simcam"), false));
    ASSERT_EQ(0, Regsvr32Module(Option("solmet"), false));
  }
  void TearDown() override {
    // Undoes SetUp in the reverse order. EXPECT rather than ASSERT, so that a failed
    // unregistration doesn't keep the remaining steps from running.
    EXPECT_EQ(0, Regsvr32Module(Option("solmet"), true));
    EXPECT_EQ(0, Regsvr32Module(Option("simcam"), true));
    SetMessageBoxHandler(nullptr);
    DShowDetachModule();
  }
};
// The variable exists for its initialiser, which adds the environment before main runs the tests.
// GoogleTest owns the object from then on and deletes it, so nothing here may.
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new Environment);

// ---- the camera ----

struct Camera {
  ComPtr<IBaseFilter> filter;
  ComPtr<ISimCamera> sim;
  ComPtr<IKsPropertySet> properties;

  // Has to succeed before the other members are used, since they go through sim and properties
  // without a check; hence the ASSERT_TRUE around each call.
  testing::AssertionResult Make(const wchar_t* profile) {
    HRESULT hr = CoCreateInstance(CLSID_SimCamera, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  filter.PutVoid());
    if (FAILED(hr)) return testing::AssertionFailure() << "simcam by CLSID: " << HrString(hr);
    // The chain stops at the first failure and hr keeps that step's code for the message. The
    // profile is chosen before a page is connected, so a page sees one kind of camera throughout.
    if (FAILED(hr = filter.As(IID_ISimCamera, &sim)) || FAILED(hr = sim->SelectProfile(profile)) ||
        FAILED(hr = filter.As(IID_IKsPropertySet, &properties)))
      return testing::AssertionFailure() << "profile: " << HrString(hr);
    return testing::AssertionSuccess();
  }
  campages::CameraDriver Driver() const { return campages::CameraDriver(properties.Get()); }
  uint32_t Read(uint32_t address) const { return Driver().ReadRegister(address); }
  iidc::CameraFeatureRecord Feature(uint32_t id) const {
    // The record is zeroed first, so a failed read adds a test failure and returns zeros rather
    // than stray memory.
    iidc::CameraFeatureRecord r{};
    EXPECT_TRUE(Driver().GetFeature(id, r)) << "feature " << id;
    return r;
  }
  // Picks the entries of one kind, so other kinds of entry in the same log don't disturb the
  // count. If the count can't be read, n stays 0 and the result is empty.
  std::vector<SimCameraLogEntry> Log(int kind) const {
    std::vector<SimCameraLogEntry> out;
    INT32 n = 0;
    sim->GetLogCount(&n);
    for (INT32 i = 0; i < n; ++i) {
      SimCameraLogEntry e = {};
      if (SUCCEEDED(sim->GetLogEntry(i, &e)) && e.nKind == kind) out.push_back(e);
    }
    return out;
  }
  // Register writes as (address, value), oldest first.
  std::vector<std::pair<uint32_t, uint32_t>> Writes() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const SimCameraLogEntry& e : Log(SIMCAM_LOG_REGISTER_WRITE))
      out.push_back({e.dwAddress, e.dwValue});
    return out;
  }
  std::vector<SimCameraLogEntry> FeatureSets() const { return Log(SIMCAM_LOG_FEATURE_SET); }
  void Clear() const { sim->ClearLog(); }
};

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

// The one feature set in the camera's log since it was cleared.
testing::AssertionResult OneFeatureSet(const Camera& cam, SimCameraLogEntry* set) {
  // Requires exactly one entry: a page that writes twice fails just as one that writes nothing. On
  // failure *set is left as it was, so callers assert the result before they look at it.
  const std::vector<SimCameraLogEntry> sets = cam.FeatureSets();
  if (sets.size() != 1) return testing::AssertionFailure() << sets.size() << " feature sets";
  *set = sets[0];
  return testing::AssertionSuccess();
}

// ---- a page on a host window ----

template <class PageClass>
struct Page {
  // Members are destroyed in reverse order, so the host window, declared first, outlives the page
  // and its site.
  HostWindow host;
  // Nothing here deletes this pointer. The reference taken into page by the constructor keeps the
  // object alive, and object must not be used once page has let go.
  PageClass* object = new PageClass(nullptr);
  ComPtr<IPropertyPage> page;
  // Adopt takes over the reference the new object starts with instead of adding a second one,
  // which would leave the site alive for good.
  ComPtr<RecordingPageSite> site = ComPtr<RecordingPageSite>::Adopt(new RecordingPageSite);
  HWND dlg = nullptr;

  Page() { object->NonDelegatingQueryInterface(IID_IPropertyPage, page.PutVoid()); }
  // Shuts down in the order a frame would: dialog, then camera, then site. A page that was never
  // activated, or was closed by Deactivate(), has a null dlg and skips the first step. Tests
  // declare the camera before the page, so it is still there at this point.
  ~Page() {
    if (dlg) page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
  }
  testing::AssertionResult Open(IUnknown* camera) {
    // Cleared before anything can be reported, so boxes raised during activation are kept for the
    // test. Opening a second page also drops what the first one had recorded.
    Boxes().clear();
    HRESULT hr = page->SetPageSite(site.Get());
    if (SUCCEEDED(hr)) hr = page->SetObjects(1, &camera);
    if (FAILED(hr)) return testing::AssertionFailure() << "SetObjects: " << HrString(hr);
    return Activate();
  }
  testing::AssertionResult Activate() {
    RECT rc = {0, 0, 600, 600};
    HRESULT hr = page->Activate(host.Handle(), &rc, FALSE);
    if (FAILED(hr)) return testing::AssertionFailure() << "Activate: " << HrString(hr);
    // The page creates its dialog as a child of the host, and each Page has a host of its own, so
    // the first child is this page's dialog.
    dlg = GetWindow(host.Handle(), GW_CHILD);
    if (!dlg) return testing::AssertionFailure() << "no dialog";
    // Handles what activation posted before a test looks at the controls.
    PumpPending();
    return testing::AssertionSuccess();
  }
  void Deactivate() {
    EXPECT_EQ(S_OK, page->Deactivate());
    // Cleared so that the destructor doesn't deactivate a second time. The page keeps its camera
    // and site, so Activate() may follow directly, and it has to build the dialog from the
    // camera's state again.
    dlg = nullptr;
  }

  HWND Item(int id) const { return GetDlgItem(dlg, id); }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  bool Checked(int id) const { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
  std::string Text(int id) const {
    // Starts empty, so a control that isn't there reads as an empty string.
    char text[256] = "";
    GetDlgItemTextA(dlg, id, text, 256);
    return text;
  }
  void SetText(int id, const char* text) { SetDlgItemTextA(dlg, id, text); }
  void Click(int id) {
    // BM_CLICK goes through the button's own handling: an automatic check box flips its mark first
    // and then notifies the dialog. A page that refuses the click is therefore left with the mark
    // changed.
    SendMessageW(Item(id), BM_CLICK, 0, 0);
    PumpPending();
  }
  LRESULT Pos(int id) const { return SendMessageW(Item(id), TBM_GETPOS, 0, 0); }
  LRESULT RangeMin(int id) const { return SendMessageW(Item(id), TBM_GETRANGEMIN, 0, 0); }
  LRESULT RangeMax(int id) const { return SendMessageW(Item(id), TBM_GETRANGEMAX, 0, 0); }
  // The user lets go of the trackbar at this position.
  void Release(int id, LPARAM position) {
    // TBM_SETPOS moves the thumb within its range but doesn't tell the parent, so the end of the
    // drag is sent by hand. That message goes straight to the dialog and arrives even if the
    // trackbar is disabled, which lets tests check the page's own refusal in automatic mode.
    SendMessageW(Item(id), TBM_SETPOS, TRUE, position);
    SendMessageW(dlg, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(Item(id)));
    PumpPending();
  }
  std::vector<std::string> Modes() const {
    std::vector<std::string> out;
    LRESULT n = SendMessageW(Item(kMode), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[64] = "";
      SendMessageA(Item(kMode), CB_GETLBTEXT, WPARAM(i), LPARAM(text));
      out.push_back(text);
    }
    return out;
  }
  std::string SelectedMode() const {
    LRESULT i = SendMessageW(Item(kMode), CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers -1 when nothing is selected.
    if (i < 0) return "";
    char text[64] = "";
    SendMessageA(Item(kMode), CB_GETLBTEXT, WPARAM(i), LPARAM(text));
    return text;
  }
  // The user picks a trigger mode from the list.
  void SelectMode(const char* label) {
    // The exact search is needed because "mode 1" is also the beginning of "mode 14" and "mode
    // 15". Starting at -1 covers the whole list.
    LRESULT i = SendMessageA(Item(kMode), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(label));
    // ASSERT leaves this helper but not the test that called it, so the test goes on with the old
    // mode and a failure on record.
    ASSERT_GE(i, 0) << label;
    SendMessageW(Item(kMode), CB_SETCURSEL, WPARAM(i), 0);
    // CB_SETCURSEL sends no notification, so the page would not learn of the choice without this
    // message.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(kMode, CBN_SELCHANGE), LPARAM(Item(kMode)));
    PumpPending();
  }
};
using CameraControl = Page<CCameraControlPage>;
using VideoProcAmp = Page<CVideoProcAmpPage>;

// The row shows the camera's range and value.
template <class P>
void ExpectRowAsCamera(const P& p, const RowIds& row, const iidc::CameraFeatureRecord& r) {
  // Fits rows whose values a trackbar can hold directly, where position and value are the same
  // number. A row with a negative minimum counts its positions from that minimum: a value of -3 in
  // -5 to 5 stands at position 2, and the last check would fail.
  EXPECT_EQ(p.Text(row.minStatic), std::to_string(r.nMinimum)) << row.feature;
  EXPECT_EQ(p.Text(row.maxStatic), std::to_string(r.nMaximum)) << row.feature;
  EXPECT_EQ(p.Text(row.edit), std::to_string(r.nValue)) << row.feature;
  EXPECT_EQ(p.RangeMax(row.trackbar), r.nMaximum) << row.feature;
  EXPECT_EQ(p.Pos(row.trackbar), r.nValue) << row.feature;
}

std::vector<std::string> BoxTexts() {
  std::vector<std::string> out;
  for (const Box& b : Boxes()) {
    // Checks the style of each box on the way, so every test that compares texts also proves that
    // the box was a plain one with an OK button. The list is not emptied here.
    EXPECT_EQ(b.type, UINT(MB_OK)) << b.text;
    out.push_back(b.text);
  }
  return out;
}

// ---- camera control page: the trigger ----

TEST(CameraControlTrigger, ListsFromTheInquiryAndEveryControlAsTheCameraLeftIt) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  CameraControl p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  EXPECT_EQ(p.Modes(), (std::vector<std::string>{"mode 0", "mode 1", "mode 2", "mode 3", "mode 4",
                                                 "mode 5", "mode 14", "mode 15"}));
  EXPECT_EQ(p.SelectedMode(), "mode 0");
  // With neither trigger box checked both are on offer, and so are the mode and its values. Enable
  // and the toggle wait for a trigger to be chosen.
  for (int id : {kExternal, kSoftware, kMode, kParameter, kExposure, kInterval})
    EXPECT_TRUE(p.Enabled(id)) << id;
  for (int id : {kEnable, kToggle}) EXPECT_FALSE(p.Enabled(id)) << id;
  EXPECT_FALSE(p.Checked(kExternal));
  EXPECT_FALSE(p.Checked(kSoftware));
  // The comparison minds the case: this caption has a capital I, while picking mode 14 later gives
  // "# of image".
  EXPECT_EQ(p.Text(kCaption), "# of Image");
  EXPECT_TRUE(cam.Writes().empty()) << "activation wrote to a camera whose trigger is off";

  Camera old;
  ASSERT_TRUE(old.Make(L"1.30"));
  CameraControl q;
  ASSERT_TRUE(q.Open(old.filter.Get()));
  EXPECT_EQ(q.Modes(), (std::vector<std::string>{"mode 0", "mode 1", "mode 3", "mode 15"}));
  // Choosing the software trigger cuts the list down to modes 0 and 15 and locks out the external
  // box. Mode 0 takes no parameter, so that edit goes disabled as well.
  q.Click(kSoftware);
  EXPECT_EQ(q.Modes(), (std::vector<std::string>{"mode 0", "mode 15"}));
  EXPECT_EQ(q.SelectedMode(), "mode 0");
  EXPECT_TRUE(q.Enabled(kEnable));
  EXPECT_FALSE(q.Enabled(kExternal));
  EXPECT_FALSE(q.Enabled(kParameter));
}

TEST(CameraControlTrigger, CameraWithoutTriggerLeavesEveryTriggerControlDisabled) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"no-trigger"));
  CameraControl p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  for (int id : {kMode, kExternal, kSoftware, kToggle, kParameter, kExposure, kInterval, kEnable})
    EXPECT_FALSE(p.Enabled(id)) << id;
  EXPECT_TRUE(p.Modes().empty());
  // Its rows without the feature are disabled and show no range.
  for (const RowIds& row : {kZoom, kIris}) {
    EXPECT_FALSE(p.Enabled(row.trackbar)) << row.feature;
    EXPECT_FALSE(p.Enabled(row.autoBox)) << row.feature;
    EXPECT_EQ(p.Text(row.minStatic), "0");
    EXPECT_EQ(p.Text(row.maxStatic), "0");
  }
  // Focus is present on this camera, which shows that zoom and iris are disabled for want of the
  // feature and not because the whole page is.
  EXPECT_TRUE(p.Enabled(kFocus.trackbar));
}

TEST(CameraControlTrigger, Mode14WithFiveImagesWritesItsTimesThenTheModeAndComesBack) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  {
    CameraControl p;
    ASSERT_TRUE(p.Open(cam.filter.Get()));
    // Checking the box opens the way to Enable, and the mode and its values are set after that.
    // The log is cleared just before Enable, so the list below holds what that one click wrote.
    p.Click(kExternal);
    EXPECT_TRUE(p.Enabled(kEnable));
    EXPECT_FALSE(p.Enabled(kSoftware));
    p.SelectMode("mode 3");
    EXPECT_EQ(p.Text(kCaption), "Parameter");
    EXPECT_TRUE(p.Enabled(kParameter));
    EXPECT_FALSE(p.Enabled(kExposure));
    p.SelectMode("mode 14");
    EXPECT_EQ(p.Text(kCaption), "# of image");
    for (int id : {kParameter, kExposure, kInterval}) EXPECT_TRUE(p.Enabled(id)) << id;
    p.SetText(kParameter, "5");
    p.SetText(kExposure, "1000");
    p.SetText(kInterval, "2000");
    cam.Clear();
    p.Click(kEnable);
    EXPECT_TRUE(Boxes().empty());
    // The trigger mode goes last, when the times it works with are already in the camera. The
    // times share one word: interval 2000 is 0x07D0 in the upper half and exposure 1000 is 0x03E8
    // in the lower. In 0x820E0005 the E is mode 14 and the final 5 the number of images.
    EXPECT_EQ(cam.Writes(), (Writes{{kTriggerDelay, 0x82000000},
                                    {kMode14Times, 0x07D003E8},
                                    {kTriggerMode, 0x820E0005}}));
    // Once the trigger runs its settings are locked. The external box stays enabled because
    // unchecking it is the way to switch the trigger off.
    for (int id : {kMode, kParameter, kExposure, kInterval, kEnable})
      EXPECT_FALSE(p.Enabled(id)) << id;
    EXPECT_TRUE(p.Enabled(kExternal));
    // S/W is refused while the external trigger is on; the box keeps the click.
    cam.Clear();
    p.Click(kSoftware);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"External trigger Checked\n"});
    EXPECT_TRUE(cam.Writes().empty());
  }
  // The next activation finds the trigger as it was left and writes it again.
  cam.Clear();
  CameraControl p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  EXPECT_TRUE(p.Checked(kExternal));
  EXPECT_EQ(p.SelectedMode(), "mode 14");
  EXPECT_EQ(p.Text(kParameter), "5");
  EXPECT_EQ(p.Text(kExposure), "1000");
  EXPECT_EQ(p.Text(kInterval), "2000");
  EXPECT_TRUE(Boxes().empty());
  // Activation writes here because the trigger was found on; the first test shows that a camera
  // with its trigger off gets no writes at activation. The words equal those of the Enable click,
  // so the camera's state doesn't change.
  EXPECT_EQ(cam.Writes(), (Writes{{kTriggerDelay, 0x82000000},
                                  {kMode14Times, 0x07D003E8},
                                  {kTriggerMode, 0x820E0005}}));
  // Unchecking writes the trigger off with the mode and its values.
  cam.Clear();
  p.Click(kExternal);
  // The same three writes in the same order; the mode word differs in one bit, 0x82 becoming 0x80
  // at the top. Mode 14 and its 5 images stay in the word.
  EXPECT_EQ(cam.Writes(), (Writes{{kTriggerDelay, 0x82000000},
                                  {kMode14Times, 0x07D003E8},
                                  {kTriggerMode, 0x800E0005}}));
  EXPECT_FALSE(p.Enabled(kEnable));
  EXPECT_TRUE(p.Enabled(kSoftware));
}

TEST(CameraControlTrigger, ExternalTriggerOnA130CameraSetsTheVendorStateFirst) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.30"));
  {
    CameraControl p;
    ASSERT_TRUE(p.Open(cam.filter.Get()));
    p.Click(kExternal);
    p.SelectMode("mode 3");
    p.SetText(kParameter, "10");
    cam.Clear();
    p.Click(kEnable);
    EXPECT_TRUE(Boxes().empty());
    // The vendor register is written before the two others, and no mode 14 times go out. In
    // 0x8203000A the 3 is the mode and 0x000A the parameter 10.
    EXPECT_EQ(cam.Writes(), (Writes{{kVendorTriggerState, 8000},
                                    {kTriggerDelay, 0x82000000},
                                    {kTriggerMode, 0x8203000A}}));
  }
  // Found again at the next activation; a 1.30 camera shows no mode-14 times.
  CameraControl p;
  // The first page was closed at the end of its scope, so what this one shows can come from the
  // camera alone.
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  EXPECT_TRUE(p.Checked(kExternal));
  EXPECT_EQ(p.SelectedMode(), "mode 3");
  EXPECT_EQ(p.Text(kParameter), "10");
  EXPECT_FALSE(p.Enabled(kExposure));
  EXPECT_FALSE(p.Enabled(kToggle));
}

TEST(CameraControlTrigger, ParametersOutOfRangeAreRefusedWithTheirMessageAndNothingWritten) {
  struct Case {
    const char* mode;
    const char *parameter, *exposure, *interval;
    const char* message;
  };
  // Every row has one bad value, so the message tells which check caught it. Several sit right
  // beside a limit: 1 below 2, 16 above 15, 0 below 1 and 64001 above 64000. Modes without times
  // leave those two edits empty.
  const Case cases[] = {
      {"mode 3", "300", "", "", "\"Parameter\" range is 2 ~ 255\n"},
      {"mode 2", "1", "", "", "\"Parameter\" range is 2 ~ 255\n"},
      {"mode 15", "abc", "", "", "\"Parameter\" range is 2 ~ 255\n"},
      {"mode 14", "16", "1000", "2000", "\"# of image\" range is 1 ~ 15\n"},
      {"mode 14", "0", "1000", "2000", "\"# of image\" range is 1 ~ 15\n"},
      {"mode 14", "5", "0", "2000", "\"Exposure time\" range is 1 ~ 64000\n"},
      {"mode 14", "5", "64001", "2000", "\"Exposure time\" range is 1 ~ 64000\n"},
      {"mode 14", "5", "1000", "64001", "\"Exposure time interval\" range is 1 ~ 64000\n"},
      {"mode 14", "5", "1000", "-1", "\"Exposure time interval\" range is 1 ~ 64000\n"},
  };
  for (const wchar_t* profile : {L"1.31", L"1.30"}) {
    Camera cam;
    ASSERT_TRUE(cam.Make(profile));
    CameraControl p;
    ASSERT_TRUE(p.Open(cam.filter.Get()));
    p.Click(kExternal);
    for (const Case& c : cases) {
      const std::vector<std::string> modes = p.Modes();
      // Rows whose mode this camera doesn't list are passed over. The 1.30 profile offers neither
      // mode 2 nor mode 14, so fewer rows run there.
      if (std::find(modes.begin(), modes.end(), c.mode) == modes.end()) continue;
      SCOPED_TRACE(testing::Message()
                   << c.mode << " " << c.parameter << " " << c.exposure << " " << c.interval);
      p.SelectMode(c.mode);
      p.SetText(kParameter, c.parameter);
      p.SetText(kExposure, c.exposure);
      p.SetText(kInterval, c.interval);
      // Cleared after the mode and texts are set, so the box and the absence of writes belong to
      // the Enable click.
      Boxes().clear();
      cam.Clear();
      p.Click(kEnable);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
      EXPECT_TRUE(cam.Writes().empty());
      // Enable has to stay usable, so that the user can correct the number and try again. It also
      // lets the next row of the table run on the same page.
      EXPECT_TRUE(p.Enabled(kEnable)) << "a refused setting counts as done";
    }
  }
  // Software mode 15 checks its parameter too.
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  CameraControl p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  p.Click(kSoftware);
  p.SelectMode("mode 15");
  // One above the upper limit of 255, this time by way of the software trigger.
  p.SetText(kParameter, "256");
  cam.Clear();
  p.Click(kEnable);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"\"Parameter\" range is 2 ~ 255\n"});
  EXPECT_TRUE(cam.Writes().empty());
}

TEST(CameraControlTrigger, SoftwareModes0And15AndTheToggleOnBothCameraVersions) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  CameraControl p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  p.Click(kSoftware);
  cam.Clear();
  p.Click(kEnable);
  // Compared with the external trigger, the word has an E in the digit before the mode: 0x82E00000
  // is the software trigger in mode 0 with parameter 0.
  EXPECT_EQ(cam.Writes(), (Writes{{kTriggerDelay, 0x82000000}, {kTriggerMode, 0x82E00000}}));
  EXPECT_TRUE(p.Enabled(kToggle));
  EXPECT_FALSE(p.Enabled(kEnable));
  // The toggle fires when the camera is ready for it.
  ASSERT_EQ(cam.Read(kSoftwareTriggerReg), 0u);
  cam.Clear();
  p.Click(kToggle);
  EXPECT_EQ(cam.Writes(), (Writes{{kSoftwareTriggerReg, 0x80000000}}));
  // External is refused while software is on.
  cam.Clear();
  Boxes().clear();
  p.Click(kExternal);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Software trigger Checked\n"});
  EXPECT_TRUE(cam.Writes().empty());
  // The refused click left its mark in the box. BM_SETCHECK takes it away without notifying the
  // page, so the steps that follow start from a consistent dialog.
  SendMessageW(p.Item(kExternal), BM_SETCHECK, BST_UNCHECKED, 0);

  // Unchecking S/W writes the trigger off; then mode 15 with parameter 2.
  cam.Clear();
  p.Click(kSoftware);
  // As with the external trigger, switching off changes the 0x82 at the top to 0x80 and keeps the
  // rest of the word.
  EXPECT_EQ(cam.Writes(), (Writes{{kTriggerDelay, 0x82000000}, {kTriggerMode, 0x80E00000}}));
  EXPECT_FALSE(p.Enabled(kToggle));
  p.Click(kSoftware);
  p.SelectMode("mode 15");
  EXPECT_TRUE(p.Enabled(kParameter));
  EXPECT_EQ(p.Text(kCaption), "Parameter");
  p.SetText(kParameter, "2");
  cam.Clear();
  p.Click(kEnable);
  // Mode 15 is the F and parameter 2 the last digit: 0x82E00000 becomes 0x82EF0002.
  EXPECT_EQ(cam.Writes(), (Writes{{kTriggerDelay, 0x82000000}, {kTriggerMode, 0x82EF0002}}));
  EXPECT_FALSE(p.Enabled(kParameter));

  // A new activation finds the software trigger in mode 15.
  p.Deactivate();
  // The same page object is activated again without a new SetObjects, so it must still hold its
  // camera. The controls are built anew from what the camera reports.
  ASSERT_TRUE(p.Activate());
  EXPECT_TRUE(p.Checked(kSoftware));
  EXPECT_TRUE(p.Enabled(kToggle));
  EXPECT_FALSE(p.Enabled(kExternal));
  EXPECT_EQ(p.Modes(), (std::vector<std::string>{"mode 0", "mode 15"}));
  EXPECT_EQ(p.SelectedMode(), "mode 15");
  EXPECT_EQ(p.Text(kParameter), "2");

  // A 1.30 camera: the vendor state register, and a toggle that only reads.
  Camera old;
  ASSERT_TRUE(old.Make(L"1.30"));
  CameraControl q;
  ASSERT_TRUE(q.Open(old.filter.Get()));
  q.Click(kSoftware);
  // Read before Enable, because the page is expected to add bit 1 and keep the other bits; a fixed
  // number would not show whether they survived.
  const uint32_t state = old.Read(kVendorTriggerState);
  old.Clear();
  q.Click(kEnable);
  // Unlike the external trigger on this version, the software trigger writes no delay register.
  EXPECT_EQ(old.Writes(), (Writes{{kVendorTriggerState, state | 2}, {kTriggerMode, 0x82E00000}}));
  old.Clear();
  q.Click(kToggle);
  EXPECT_TRUE(old.Writes().empty());
  q.Deactivate();
  ASSERT_TRUE(q.Activate());
  EXPECT_TRUE(q.Checked(kSoftware));
  EXPECT_TRUE(q.Enabled(kToggle));
}

// ---- camera control page: rows and "Default" ----

TEST(CameraControlRows, TrackbarReleaseWritesAndAutomaticModeIgnoresIt) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  CameraControl p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  ExpectRowAsCamera(p, kZoom, cam.Feature(kZoom.feature));
  // Zoom is the case without automatic mode; focus below is the one with it.
  EXPECT_FALSE(p.Enabled(kZoom.autoBox)) << "zoom has no automatic mode";

  cam.Clear();
  p.Release(kZoom.trackbar, 100);
  SimCameraLogEntry set;
  ASSERT_TRUE(OneFeatureSet(cam, &set));
  EXPECT_EQ(set.nFeature, 11);
  EXPECT_EQ(set.dwValue, 100u);
  // Asks the camera as well as the log: the log shows what was sent, this shows that it took
  // effect.
  EXPECT_EQ(cam.Feature(kZoom.feature).nValue, 100);
  ExpectRowAsCamera(p, kZoom, cam.Feature(kZoom.feature));

  // Focus into automatic mode by its AUTO box: its trackbar goes disabled, a drag does nothing.
  ASSERT_TRUE(p.Enabled(kFocus.autoBox));
  cam.Clear();
  p.Click(kFocus.autoBox);
  ASSERT_TRUE(OneFeatureSet(cam, &set));
  EXPECT_EQ(set.nFeature, 10);
  // The AUTO flag must arrive alone. With the one-push flag set as well, the same write would ask
  // for a single adjustment.
  EXPECT_NE(set.dwFlags & FEATURE_FLAG_AUTO, 0u);
  EXPECT_EQ(set.dwFlags & FEATURE_FLAG_ONE_PUSH, 0u);
  EXPECT_TRUE(p.Checked(kFocus.autoBox));
  EXPECT_FALSE(p.Enabled(kFocus.trackbar));
  cam.Clear();
  // The trackbar is disabled by now, but Release sends its message to the dialog all the same, so
  // the page itself has to turn it down, and without a message box.
  p.Release(kFocus.trackbar, 7);
  EXPECT_TRUE(cam.FeatureSets().empty());
  EXPECT_TRUE(Boxes().empty());
  // And out of it again.
  p.Click(kFocus.autoBox);
  EXPECT_EQ(cam.Feature(kFocus.feature).dwFlags & FEATURE_FLAG_AUTO, 0u);
  EXPECT_TRUE(p.Enabled(kFocus.trackbar));
}

TEST(CameraControlRows, DefaultInitialisesTheCameraAndRereadsTheRowsButNotTheTrigger) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  CameraControl p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  const int32_t factory = cam.Feature(kZoom.feature).nValue;
  // Moves the value away from the factory setting first, so that its return after "Default" proves
  // something.
  p.Release(kZoom.trackbar, factory + 50);
  ASSERT_EQ(cam.Feature(kZoom.feature).nValue, factory + 50);
  // Checked but not enabled, so this state exists in the dialog alone. "Default" must leave it
  // there, which the last two checks confirm.
  p.Click(kExternal);
  cam.Clear();
  p.Click(kCameraDefault);
  EXPECT_EQ(cam.Writes(), (Writes{{0xF0F00000, 0x80000001}}));
  EXPECT_EQ(cam.Feature(kZoom.feature).nValue, factory);
  ExpectRowAsCamera(p, kZoom, cam.Feature(kZoom.feature));
  EXPECT_TRUE(p.Checked(kExternal));
  EXPECT_TRUE(p.Enabled(kEnable));
}

// ---- video proc amp page ----

TEST(VideoProcAmp, ActivationShowsTheRowsAndTheRegisterBox) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  VideoProcAmp p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  EXPECT_EQ(p.Text(kAddress), "F0000400");
  EXPECT_EQ(p.Text(kValue), "00000000");
  ExpectRowAsCamera(p, kBrightness, cam.Feature(kBrightness.feature));
  const iidc::CameraFeatureRecord wb = cam.Feature(3);
  // White balance is one word with red in the low half and blue in the high half. The cast to
  // unsigned before the shift below keeps a blue value of 0x8000 or more from being extended with
  // its sign.
  EXPECT_EQ(p.Text(kRedEdit), std::to_string(wb.nValue & 0xFFFF));
  EXPECT_EQ(p.Text(kBlueEdit), std::to_string(uint32_t(wb.nValue) >> 16));
  EXPECT_EQ(p.Text(kWbMin), std::to_string(wb.nMinimum));
  EXPECT_EQ(p.Text(kWbMax), std::to_string(wb.nMaximum));
  EXPECT_EQ(p.Enabled(kOnePush), (wb.dwFlags & FEATURE_FLAG_ONE_PUSH) != 0);
  EXPECT_TRUE(p.Enabled(kRedTrack));
  EXPECT_TRUE(p.Enabled(kBlueTrack));
  // Filling edits and trackbars raises notifications of its own; none of them may end in a write
  // to the camera.
  EXPECT_TRUE(cam.FeatureSets().empty());
  EXPECT_TRUE(cam.Writes().empty());
}

TEST(VideoProcAmp, WhiteBalanceRed500Blue700IsOneWord) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  VideoProcAmp p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  // Red is moved without the end-of-drag message, so the page writes nothing yet. The release of
  // blue has to pick up both positions.
  SendMessageW(p.Item(kRedTrack), TBM_SETPOS, TRUE, 500);
  cam.Clear();
  p.Release(kBlueTrack, 700);
  SimCameraLogEntry set;
  ASSERT_TRUE(OneFeatureSet(cam, &set));
  EXPECT_EQ(set.nFeature, 3);
  // Blue 700 is 0x02BC in the upper half and red 500 is 0x01F4 in the lower.
  EXPECT_EQ(set.dwValue, 0x02BC01F4u);
  EXPECT_EQ(p.Text(kRedEdit), "500");
  EXPECT_EQ(p.Text(kBlueEdit), "700");
  EXPECT_EQ(uint32_t(cam.Feature(3).nValue), 0x02BC01F4u);
}

TEST(VideoProcAmp, OnePushLeavesAutomaticModeAndShowsWhatTheCameraReports) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  VideoProcAmp p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  // Starts from automatic mode, so that the one push has something to leave.
  p.Click(kWbAuto);
  ASSERT_NE(cam.Feature(3).dwFlags & FEATURE_FLAG_AUTO, 0u);
  EXPECT_FALSE(p.Enabled(kRedTrack));
  ASSERT_TRUE(p.Enabled(kOnePush));
  cam.Clear();
  const DWORD start = GetTickCount();
  p.Click(kOnePush);
  // The click returns after the page has waited for the camera, so the elapsed time shows the
  // wait. The limit leaves room for the coarse steps of GetTickCount, and the unsigned difference
  // stays right if the counter wraps.
  EXPECT_GE(GetTickCount() - start, 190u) << "no wait for the camera";
  SimCameraLogEntry set;
  ASSERT_TRUE(OneFeatureSet(cam, &set));
  EXPECT_EQ(set.nFeature, 3);
  EXPECT_NE(set.dwFlags & FEATURE_FLAG_ONE_PUSH, 0u);
  EXPECT_EQ(set.dwFlags & FEATURE_FLAG_AUTO, 0u);
  const iidc::CameraFeatureRecord wb = cam.Feature(3);
  EXPECT_EQ(p.Text(kRedEdit), std::to_string(wb.nValue & 0xFFFF));
  EXPECT_EQ(p.Text(kBlueEdit), std::to_string(uint32_t(wb.nValue) >> 16));
  // Nothing streams, yet the camera balanced on its scene (from red 512, blue 512).
  EXPECT_EQ(p.Text(kRedEdit), "640");
  EXPECT_EQ(p.Text(kBlueEdit), "410");
  EXPECT_FALSE(p.Checked(kWbAuto));
  EXPECT_TRUE(p.Enabled(kRedTrack));
  EXPECT_TRUE(Boxes().empty());
}

TEST(VideoProcAmp, RowInAutomaticModeAtActivationAndAfterAClick) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  iidc::CameraFeatureRecord gain = cam.Feature(kGain.feature);
  ASSERT_NE(gain.dwFlags & FEATURE_FLAG_AUTO_AVAILABLE, 0u);
  // Puts the camera into automatic mode behind the page's back, with its value kept, so the page
  // has to discover the mode at activation.
  ASSERT_GE(cam.Driver().SetFeature(kGain.feature, gain.nValue, gain.dwFlags | FEATURE_FLAG_AUTO),
            0);
  {
    VideoProcAmp p;
    ASSERT_TRUE(p.Open(cam.filter.Get()));
    EXPECT_TRUE(p.Checked(kGain.autoBox));
    EXPECT_FALSE(p.Enabled(kGain.trackbar));
    p.Click(kGain.autoBox);  // out of automatic mode
    EXPECT_EQ(cam.Feature(kGain.feature).dwFlags & FEATURE_FLAG_AUTO, 0u);
    EXPECT_FALSE(p.Checked(kGain.autoBox));
  }
  VideoProcAmp p;
  // A second page on the same camera shows that the mode was left in the camera and not just in
  // the first dialog.
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  EXPECT_FALSE(p.Checked(kGain.autoBox));
  EXPECT_TRUE(p.Enabled(kGain.trackbar));
  cam.Clear();
  p.Click(kGain.autoBox);
  SimCameraLogEntry set;
  ASSERT_TRUE(OneFeatureSet(cam, &set));
  EXPECT_NE(set.dwFlags & FEATURE_FLAG_AUTO, 0u);
  EXPECT_TRUE(p.Checked(kGain.autoBox));
  EXPECT_TRUE(p.Enabled(kGain.trackbar)) << "this page leaves the trackbar enabled";
  cam.Clear();
  p.Release(kGain.trackbar, 10);
  // The trackbar can still be moved after the click, unlike at activation, so the page's own check
  // of the mode is all that stops the write.
  EXPECT_TRUE(cam.FeatureSets().empty());
  // Sharpness has no automatic mode: its AUTO box is disabled.
  EXPECT_FALSE(p.Enabled(3084));
}

TEST(VideoProcAmp, RegisterBoxReadsAndWritesEightHexDigitsAndRefusesOtherText) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  VideoProcAmp p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  p.SetText(kAddress, "F0F00400");
  p.Click(kRead);
  char expected[16];
  // Eight lowercase digits padded with zeros, the form in which the page shows a value it has
  // read.
  std::snprintf(expected, sizeof expected, "%08x", unsigned(cam.Read(0xF0F00400)));
  EXPECT_EQ(p.Text(kValue), expected);
  // The value edit starts out as "00000000", so a register that read 0 would make the comparison
  // above pass without a read.
  ASSERT_NE(std::string(expected), "00000000");

  // Lowercase digits are accepted in an address just like the uppercase ones above.
  p.SetText(kAddress, "f0f00834");
  p.SetText(kValue, "80000000");
  cam.Clear();
  p.Click(kWrite);
  EXPECT_EQ(cam.Writes(), (Writes{{kTriggerDelay, 0x80000000}}));
  EXPECT_EQ(p.Text(kValue), "80000000");
  EXPECT_TRUE(Boxes().empty());

  const char* kAddressRefused = "\"Register Address\" must be 1 ~ 8 hexadecimal digits\n";
  const char* kValueRefused = "\"Register Value\" must be 1 ~ 8 hexadecimal digits\n";
  struct Case {
    const char *address, *value;
    int button;
    const char* message;
  };
  // A null message marks the row that must be accepted. The others cover a 0x prefix, nine digits,
  // empty text, a space inside and letters beyond f. The last one uses Read, where the value edit
  // must keep its text although a read would normally replace it.
  const Case cases[] = {
      {"0xF0F00834", "1", kWrite, kAddressRefused},
      {"F0F0083", "1", kWrite, nullptr},  // seven digits are fine: a write goes out
      {"1F0F00834", "1", kWrite, kAddressRefused},
      {"", "1", kWrite, kAddressRefused},
      {"F0F00834", "", kWrite, kValueRefused},
      {"F0F00834", "12 34", kWrite, kValueRefused},
      {"F0F00834", "123456789", kWrite, kValueRefused},
      {"F0F00834", "g", kWrite, kValueRefused},
      {"F0F0040G", "keep", kRead, kAddressRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.address << "' '" << c.value << "'");
    p.SetText(kAddress, c.address);
    p.SetText(kValue, c.value);
    Boxes().clear();
    cam.Clear();
    p.Click(c.button);
    if (c.message) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
      EXPECT_TRUE(cam.Writes().empty());
      EXPECT_EQ(p.Text(kValue), c.value) << "the value edit changed";
    } else {
      EXPECT_TRUE(Boxes().empty());
      // Checks that one write went out, not which address the seven digits led to.
      EXPECT_EQ(cam.Writes().size(), 1u);
    }
  }
}

TEST(VideoProcAmp, DefaultWritesTheInitializeRegisterAndShowsTheFactoryValues) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.30"));
  VideoProcAmp p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  const int32_t factory = cam.Feature(kBrightness.feature).nValue;
  p.Release(kBrightness.trackbar, factory + 20);
  // Asserted so that the final comparison with the factory value can't pass merely because the
  // release did nothing.
  ASSERT_EQ(p.Text(kBrightness.edit), std::to_string(factory + 20));
  cam.Clear();
  p.Click(kVideoDefault);
  EXPECT_EQ(cam.Writes(), (Writes{{0xF0F00000, 0x80000001}}));
  EXPECT_EQ(p.Text(kBrightness.edit), std::to_string(factory));
}

// ---- a driver of this program's own: values no trackbar holds, failing writes ----

class FakeDriver : public SingleInterface<IKsPropertySet, &IID_IKsPropertySet> {
 public:
  // This driver's whole state, open to the tests: they change a feature behind the page's back,
  // make writes fail through setResult, and read from sets what the pages sent. Offer() fills a
  // feature in; one that was never offered fails to read.
  iidc::CameraFeatureRecord features[16] = {};
  bool present[16] = {};
  HRESULT setResult = S_OK;
  std::vector<iidc::CameraFeatureRecord> sets;

  STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD cb) override {
    // Writes to other property sets, registers among them, are accepted and dropped, and so is a
    // record that is too short.
    if (!IsFeatures(set) || id >= 16 || cb < sizeof(iidc::CameraFeatureRecord)) return S_OK;
    iidc::CameraFeatureRecord r;
    std::memcpy(&r, data, sizeof r);
    // Recorded before the failure is decided, so sets counts attempts, including those answered
    // with setResult.
    sets.push_back(r);
    if (FAILED(setResult)) return setResult;
    // Takes over value and flags alone. The range stays as offered, whatever range the page sent;
    // the sent one can be seen in sets. The one-push flag is dropped, so a later read doesn't
    // report it as still under way.
    features[id].nValue = r.nValue;
    features[id].dwFlags = r.dwFlags & ~FEATURE_FLAG_ONE_PUSH;
    return S_OK;
  }
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD cb,
                   DWORD* returned) override {
    if (!IsFeatures(set)) {
      std::memset(data, 0, cb);  // every register reads 0: no trigger
      return S_OK;
    }
    // This failure is how a page learns that the camera lacks a feature.
    if (id >= 16 || !present[id] || cb < sizeof(iidc::CameraFeatureRecord)) return E_FAIL;
    std::memcpy(data, &features[id], sizeof features[id]);
    if (returned) *returned = sizeof features[id];
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID, DWORD, DWORD*) override { return E_NOTIMPL; }

  void Offer(uint32_t id, int32_t lo, int32_t hi, int32_t value, uint32_t flags = 0) {
    present[id] = true;
    // Cleared first, so offering an id a second time leaves nothing over from the first.
    features[id] = {};
    features[id].nMinimum = lo;
    features[id].nMaximum = hi;
    features[id].nValue = value;
    features[id].dwFlags = flags;
  }

 private:
  static bool IsFeatures(REFGUID set) {
    return std::memcmp(&set, &iidc::PROPSETID_CAMERA_FEATURES, sizeof set) == 0;
  }
};

TEST(FeatureRowRanges, ValuesNoTrackbarHoldsAreShownFromTheMinimumAndTheTextsAreTrue) {
  auto driver = ComPtr<FakeDriver>::Adopt(new FakeDriver);
  driver->Offer(kZoom.feature, -100, 100000, 70000);  // wider than a trackbar, value past it
  driver->Offer(kFocus.feature, 10, 20, 50);          // a value above its own range
  driver->Offer(kIris.feature, -5, 5, -3);            // below zero
  CameraControl p;
  ASSERT_TRUE(p.Open(driver.Get()));
  EXPECT_EQ(p.Text(kZoom.minStatic), "-100");
  EXPECT_EQ(p.Text(kZoom.maxStatic), "100000");
  EXPECT_EQ(p.Text(kZoom.edit), "70000");
  // With a negative minimum the positions are counted from it: 70000 - (-100) is 70100 steps, more
  // than 65535, so the thumb is held at the end. The texts still give the camera's true numbers.
  EXPECT_EQ(p.RangeMin(kZoom.trackbar), 0);
  EXPECT_EQ(p.RangeMax(kZoom.trackbar), 65535);
  EXPECT_EQ(p.Pos(kZoom.trackbar), 65535);  // 70100 steps from the minimum, held at the end
  EXPECT_EQ(p.Text(kFocus.edit), "50");
  // A minimum of 10 fits a trackbar, so here position and value are the same number. The value 50
  // is held at 20 on the trackbar and shown unchanged in the edit.
  EXPECT_EQ(p.RangeMin(kFocus.trackbar), 10);
  EXPECT_EQ(p.RangeMax(kFocus.trackbar), 20);
  EXPECT_EQ(p.Pos(kFocus.trackbar), 20);
  EXPECT_EQ(p.Text(kIris.minStatic), "-5");
  EXPECT_EQ(p.RangeMin(kIris.trackbar), 0);
  EXPECT_EQ(p.RangeMax(kIris.trackbar), 10);
  // Position 0 stands for -5, so -3 is two steps up.
  EXPECT_EQ(p.Pos(kIris.trackbar), 2);
  // A release writes the value the position stands for.
  p.Release(kZoom.trackbar, 200);
  ASSERT_EQ(driver->sets.size(), 1u);
  // Back from position to value: 200 steps from -100 is 100. The row is then read again, so edit
  // and thumb agree with what the driver stored.
  EXPECT_EQ(driver->sets[0].nValue, 100);
  EXPECT_EQ(p.Text(kZoom.edit), "100");
  EXPECT_EQ(p.Pos(kZoom.trackbar), 200);
  p.Release(kIris.trackbar, 0);
  ASSERT_EQ(driver->sets.size(), 2u);
  // Position 0 gives the minimum itself, which proves that a negative value reaches the driver
  // with its sign.
  EXPECT_EQ(driver->sets[1].nValue, -5);
  EXPECT_EQ(p.Text(kIris.edit), "-5");
  EXPECT_TRUE(Boxes().empty());
}

TEST(FeatureRowRanges, FailedWritesAreNamedByEachPage) {
  auto driver = ComPtr<FakeDriver>::Adopt(new FakeDriver);
  driver->Offer(kZoom.feature, 0, 255, 10, FEATURE_FLAG_AUTO_AVAILABLE);
  driver->Offer(kGain.feature, 0, 255, 10, FEATURE_FLAG_AUTO_AVAILABLE);
  // Reads go on working, so both pages open normally and just their writes fail.
  driver->setResult = E_FAIL;
  {
    CameraControl p;
    ASSERT_TRUE(p.Open(driver.Get()));
    p.Release(kZoom.trackbar, 20);
    p.Click(kZoom.autoBox);
    // The page has a text of its own for each of the two failures, and they come in the order of
    // the actions. The video page below words a failed release differently.
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Check Feature Failed\n", "Check Auto Failed\n"}));
  }
  VideoProcAmp p;
  // Open() empties the record, so the boxes of the camera control page don't count here.
  ASSERT_TRUE(p.Open(driver.Get()));
  p.Release(kGain.trackbar, 20);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Feature Set Failed\n"});
  // The row is read back all the same: the camera's value again.
  EXPECT_EQ(p.Text(kGain.edit), "10");
  EXPECT_EQ(p.Pos(kGain.trackbar), 10);
}

TEST(FeatureRowRanges, RowsAreSharedByEveryOpenPage) {
  auto driver = ComPtr<FakeDriver>::Adopt(new FakeDriver);
  driver->Offer(kZoom.feature, 0, 255, 10);
  CameraControl first, second;
  ASSERT_TRUE(first.Open(driver.Get()));
  ASSERT_TRUE(second.Open(driver.Get()));
  // The second page's activation read the row anew; the first page's release writes from it.
  driver->features[kZoom.feature].nMaximum = 50;
  second.Deactivate();
  ASSERT_TRUE(second.Activate());
  first.Release(kZoom.trackbar, 40);
  ASSERT_EQ(driver->sets.size(), 1u);
  // The page sends its whole record, range included, so the maximum tells which copy of the row it
  // used: 50 is the one the second page read, 255 would be its own old one.
  EXPECT_EQ(driver->sets[0].nMaximum, 50);
}

// Pages of two cameras share nothing: neither the rows nor the camera's version.
TEST(FeatureRowRanges, RowsOfTwoCamerasAreTheirOwn) {
  auto wide = ComPtr<FakeDriver>::Adopt(new FakeDriver);
  auto narrow = ComPtr<FakeDriver>::Adopt(new FakeDriver);
  wide->Offer(kZoom.feature, 0, 255, 10);
  narrow->Offer(kZoom.feature, 0, 50, 10);
  CameraControl first, second;
  ASSERT_TRUE(first.Open(wide.Get()));
  ASSERT_TRUE(second.Open(narrow.Get()));
  first.Release(kZoom.trackbar, 40);
  ASSERT_EQ(wide->sets.size(), 1u);
  // Narrow was opened last. If the rows were shared across cameras, this write would carry its
  // maximum of 50.
  EXPECT_EQ(wide->sets[0].nMaximum, 255);
  EXPECT_TRUE(narrow->sets.empty());
  EXPECT_EQ(first.Text(kZoom.maxStatic), "255");
  EXPECT_EQ(second.Text(kZoom.maxStatic), "50");
}

TEST(CameraControlTrigger, TwoCamerasOfDifferentVersionsEachGetTheirOwnTriggerWords) {
  Camera old, recent;
  ASSERT_TRUE(old.Make(L"1.30"));
  ASSERT_TRUE(recent.Make(L"1.31"));
  CameraControl p, q;
  ASSERT_TRUE(p.Open(old.filter.Get()));
  // Were the version kept in one place for all pages, this activation would make the page of the
  // 1.30 camera write the words of a 1.31 one.
  ASSERT_TRUE(q.Open(recent.filter.Get()));  // activated last
  p.Click(kSoftware);
  const uint32_t state = old.Read(kVendorTriggerState);
  old.Clear();
  p.Click(kEnable);
  // The vendor state and no delay register: the page still treats its camera as 1.30.
  EXPECT_EQ(old.Writes(), (Writes{{kVendorTriggerState, state | 2}, {kTriggerMode, 0x82E00000}}));
  q.Click(kSoftware);
  recent.Clear();
  q.Click(kEnable);
  EXPECT_EQ(recent.Writes(), (Writes{{kTriggerDelay, 0x82000000}, {kTriggerMode, 0x82E00000}}));
  // The toggle of each: a read of the vendor register, a write of the IIDC one.
  old.Clear();
  recent.Clear();
  p.Click(kToggle);
  q.Click(kToggle);
  EXPECT_TRUE(old.Writes().empty());
  // Both pages had the same click; the difference comes from the version each one holds for its
  // own camera.
  EXPECT_EQ(recent.Writes(), (Writes{{kSoftwareTriggerReg, 0x80000000}}));
  EXPECT_TRUE(Boxes().empty());
}

// ---- the page objects ----

TEST(CameraPageObjects, InterfacesConnectionAndAnApplyThatDoesNothing) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  {
    // Never opened, so dlg stays null and the destructor doesn't call Deactivate.
    CameraControl p;
    ComPtr<IUnknown> other;
    EXPECT_EQ(p.page->QueryInterface(IID_IPropertyPage2, other.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(p.page->QueryInterface(IID_ISpecifyPropertyPages, other.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(p.page->QueryInterface(IID_IUnknown, other.PutVoid()), S_OK);
    // An object without the driver's property sets is refused.
    IUnknown* stranger = p.site.Get();
    EXPECT_EQ(p.page->SetObjects(1, &stranger), E_NOINTERFACE);
    PROPPAGEINFO info = {};
    ASSERT_EQ(p.page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"Zelk Camera Control");
    // The page allocates the title for its caller, who has to free it with the COM allocator.
    CoTaskMemFree(info.pszTitle);
  }
  VideoProcAmp p;
  ASSERT_TRUE(p.Open(cam.filter.Get()));
  // Commands while active (its own edits' changes at activation too) mark the page changed
  // without telling the frame; Apply writes nothing.
  cam.Clear();
  // Apply comes first because activation has already marked the page; after it the page must read
  // as unchanged, so that the mark below can be put down to the Read click.
  EXPECT_EQ(p.page->Apply(), S_FALSE);
  EXPECT_EQ(p.page->IsPageDirty(), S_FALSE);
  p.Click(kRead);
  EXPECT_EQ(p.page->IsPageDirty(), S_OK);
  // The site records the status changes a page reports to its frame; none may have arrived,
  // although the page calls itself changed.
  EXPECT_TRUE(p.site->status.empty());
  EXPECT_EQ(p.page->Apply(), S_FALSE);
  EXPECT_TRUE(cam.Writes().empty());
  EXPECT_TRUE(cam.FeatureSets().empty());
  // Closing the dialog marks nothing.
  p.Deactivate();
  // The Apply above had cleared the mark, so a mark found here would come from closing the dialog.
  EXPECT_EQ(p.page->IsPageDirty(), S_FALSE);
}

// ---- references the pages hold on the camera ----

ULONG References(IUnknown* object) {
  // Release returns the count that is left, which after the extra AddRef is the count before the
  // call. The number means something as long as no other thread takes or drops references
  // meanwhile.
  object->AddRef();
  return object->Release();
}

// Each page of solmet.ax, made by CLSID as a host makes it, holds references on the camera's
// filter and pin only while it is connected; it gives them all back at SetObjects(0).
TEST(PageReferences, EveryPageGivesBackWhatItTookOnTheFilterAndThePin) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, cam.filter->EnumPins(pins.Put()));
  ComPtr<IPin> pin;
  ASSERT_EQ(S_OK, pins->Next(1, pin.Put(), nullptr));
  // Let go before the counts are taken, so that a reference the enumerator may hold isn't part of
  // the baseline.
  pins.Reset();
  const struct {
    const CLSID* clsid;
    const char* name;
    bool bOnPin;
  } pages[] = {{&CLSID_CameraControlPage, "camera control", false},
               {&CLSID_VideoProcAmpPage, "video proc amp", false},
               {&CLSID_StreamControlPage, "stream control", true}};
  IUnknown* const filter = cam.filter.Get();
  // Every later count is compared with these, so a reference left behind by one page would show up
  // in all the rounds after it too.
  const ULONG filterRefs = References(filter), pinRefs = References(pin.Get());
  for (const auto& c : pages) {
    // The round without activation shows the references taken by SetObjects alone; the other adds
    // those of a dialog that was opened and closed.
    for (const bool bActivate : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (bActivate ? ", activated" : ", not activated"));
      ComPtr<IPropertyPage> page;
      ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                       page.PutVoid()));
      EXPECT_EQ(References(filter), filterRefs) << "created";
      IUnknown* object = c.bOnPin ? static_cast<IUnknown*>(pin.Get()) : filter;
      ASSERT_EQ(S_OK, page->SetObjects(1, &object));
      if (bActivate) {
        HostWindow host;
        RECT rc = {0, 0, 600, 600};
        ASSERT_EQ(S_OK, page->Activate(host.Handle(), &rc, FALSE));
        PumpPending();
        EXPECT_EQ(S_OK, page->Deactivate());
      }
      EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
      EXPECT_EQ(References(filter), filterRefs) << "after SetObjects(0)";
      // Both objects are checked whichever one the page was given, since a page on the pin could
      // also hold the filter.
      EXPECT_EQ(References(pin.Get()), pinRefs) << "after SetObjects(0)";
      page.Reset();
      EXPECT_EQ(References(filter), filterRefs) << "released";
      EXPECT_EQ(References(pin.Get()), pinRefs) << "released";
    }
  }
  // Leaves an empty record for the tests that follow.
  Boxes().clear();
}

// ---- the system's property frame, as a capture program shows the camera's settings ----

// The visible top-level window of the thread that holds this control.
struct FrameSearch {
  int id;
  const wchar_t* text;
  HWND found;
};
BOOL CALLBACK TestFrame(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<FrameSearch*>(lp);
  // A hidden window is passed over, so the search goes on until the frame is really on screen.
  // Returning FALSE ends the enumeration at the first match.
  if (IsWindowVisible(hwnd) && FindControl(hwnd, s->id, s->text)) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}
HWND WaitForFrame(DWORD thread, int id, const wchar_t* text) {
  FrameSearch search = {id, text, nullptr};
  // Up to 200 rounds of 100 ms, about 20 seconds. The result is null if no matching window has
  // shown up by then.
  for (int i = 0; i < 200 && !search.found; ++i) {
    Sleep(100);
    EnumThreadWindows(thread, TestFrame, LPARAM(&search));
  }
  return search.found;
}

std::wstring ControlText(HWND frame, int id) {
  HWND control = FindControl(frame, id, nullptr);
  // "(none)" tells a missing control from one whose text is empty.
  return control ? WindowText(control) : L"(none)";
}

// The object's property pages in the system's frame; look() runs on another thread with the
// frame's window, then the frame is closed.
HRESULT ShowFrame(IUnknown* object, const wchar_t* caption, int id, const wchar_t* text,
                  const std::function<void(HWND)>& look, bool* shown) {
  ComPtr<ISpecifyPropertyPages> specify;
  HRESULT hr = object->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid());
  if (FAILED(hr)) return hr;
  CAUUID pages = {};
  if (FAILED(hr = specify->GetPages(&pages))) return hr;
  // Taken before the helper starts: the frame is created on this thread, and the helper has to
  // search this thread's windows, not its own.
  const DWORD self = GetCurrentThreadId();
  // The frame is modal and OleCreatePropertyFrame doesn't return until it closes, so reading it
  // and closing it have to happen on a second thread.
  std::thread helper([&] {
    HWND frame = WaitForFrame(self, id, text);
    *shown = frame != nullptr;
    if (!frame) return;
    Sleep(500);  // let it paint
    look(frame);
    // Posted, so the helper doesn't wait for the frame to close; the frame's own message loop
    // picks it up.
    PostMessageW(frame, WM_CLOSE, 0, 0);
  });
  hr = OleCreatePropertyFrame(nullptr, 40, 40, caption, 1, &object, pages.cElems, pages.pElems,
                              LOCALE_USER_DEFAULT, 0, nullptr);
  // The helper uses this call's variables by reference, so it must end before they go. The join
  // also makes what look() stored visible to the caller. A std::thread destroyed without it would
  // end the program.
  helper.join();
  // GetPages allocates the array of page ids and the caller has to free it.
  CoTaskMemFree(pages.pElems);
  return hr;
}

void Picture(HWND frame, const std::string& path) {
  // Without the matching option the path is empty and no picture is taken; the rest of the test is
  // the same.
  if (path.empty()) return;
  // Repaints the frame with all its children at once, so that the picture doesn't catch half-drawn
  // controls.
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(500);
  std::string error;
  EXPECT_TRUE(SaveWindowPicture(frame, path, &error)) << path << ": " << error;
  std::printf("[ info ] picture: %s\n", path.c_str());
}

TEST(PropertyFrame, TheFiltersTwoPagesAndThePinsPageOnTheSimulatedCamera) {
  Camera cam;
  ASSERT_TRUE(cam.Make(L"1.31"));
  const iidc::CameraFeatureRecord zoom = cam.Feature(kZoom.feature);
  const iidc::CameraFeatureRecord brightness = cam.Feature(kBrightness.feature);
  std::wstring zoomShown, enableShown, brightnessShown, readShown;
  bool shown = false;
  HRESULT hr = ShowFrame(
      cam.filter.Get(), L"Simulated IIDC Camera", kEnable, L"Enable Trigger",
      [&](HWND frame) {
        zoomShown = ControlText(frame, kZoom.edit);
        enableShown = ControlText(frame, kEnable);
        Picture(frame, Option("camera-control-picture"));
        // Selects the second tab. Its dialog is created at that point, so its controls are read
        // after a pause and not before.
        SendMessageW(frame, PSM_SETCURSEL, 1, 0);
        Sleep(500);
        brightnessShown = ControlText(frame, kBrightness.edit);
        readShown = ControlText(frame, kRead);
        Picture(frame, Option("video-proc-amp-picture"));
      },
      &shown);
  EXPECT_EQ(S_OK, hr);
  ASSERT_TRUE(shown) << "no frame with the camera control page";
  // The values were read from the camera before the frame opened, so this compares the dialog with
  // the camera and not with itself.
  EXPECT_EQ(zoomShown, std::to_wstring(zoom.nValue));
  EXPECT_EQ(enableShown, L"Enable Trigger");
  EXPECT_EQ(brightnessShown, std::to_wstring(brightness.nValue)) << "second tab not shown";
  EXPECT_EQ(readShown, L"Read");

  // The capture pin's page in a frame of its own: a frame gives every page the same object.
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, cam.filter->EnumPins(pins.Put()));
  IPin* raw = nullptr;
  ASSERT_EQ(S_OK, pins->Next(1, &raw, nullptr));
  // Next hands over a reference of the caller's own, which Adopt takes without adding another.
  ComPtr<IPin> pin = ComPtr<IPin>::Adopt(raw);
  std::wstring formatShown;
  // Reset because ShowFrame returns without touching it when the object has no pages to give; the
  // true left by the first frame would then hide the failure.
  shown = false;
  hr = ShowFrame(
      pin.Get(), L"Capture", 0, L"Video Format",
      [&](HWND frame) {
        formatShown = ControlText(frame, 3003);
        Picture(frame, Option("stream-picture"));
      },
      &shown);
  EXPECT_EQ(S_OK, hr);
  ASSERT_TRUE(shown) << "no frame with the stream control page";
  // Two checks, because a missing control and an empty one are different failures: the first gives
  // "(none)", the second an empty text.
  EXPECT_NE(formatShown, L"(none)");
  EXPECT_NE(formatShown, L"");
}

}  // namespace
}  // namespace wt
