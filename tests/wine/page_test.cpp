// The filter's property page made by CLSID and driven with real window messages in a real
// window, connected to real filters (one of them converting frames in the system's graph), and
// shown by the system's property frame.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dshow.h>
#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "window_picture.h"

namespace wt {
namespace {

// Control ids of dialog 101.
enum {
  // The ids follow no numeric order: 16 bits comes before 10, 12 and 14, and the gains run blue,
  // green, red. Look a control up by its name here; an id can't be worked out from a bit count or
  // a gain's position.
  kConvert = 1003,
  kBits16 = 1004,
  kBits10 = 1005,
  kBits12 = 1006,
  kBits14 = 1007,
  kBGain = 1008,
  kGGain = 1009,
  kRGain = 1010,
  kBLabel = 1011,
  kGLabel = 1012,
  kRLabel = 1013,
  k3x3 = 1014,
  k5x5 = 1015,
  kGBRG = 1016,
  kBGGR = 1017,
  kRGGB = 1018,
  kGRBG = 1019,
  kOnePush = 1020,
  kDirectional = 1021
};

// ---- the page's counterparts ----

// One SetSettings call.
struct Call {
  // The nine INT32 arguments of SetSettings in call order: data bits, convert, pattern, one-push,
  // algorithm, red, green and blue gain, tag. Tests index into it, for instance v[3] for one-push,
  // so the order must stay that of MakeCall and RecordingSettings::SetSettings.
  INT32 v[9];
  HWND hwnd;
  // The array is compared as raw bytes and the window on its own. A memcmp over the whole struct
  // would also compare padding: nine INT32 values take 36 bytes, so a 64-bit build leaves a gap of
  // 4 before hwnd.
  bool operator==(const Call& o) const {
    return std::memcmp(v, o.v, sizeof(v)) == 0 && hwnd == o.hwnd;
  }
};
// gtest finds this by argument-dependent lookup and prints both calls as numbers when an EXPECT_EQ
// on them fails.
std::ostream& operator<<(std::ostream& os, const Call& c) {
  for (INT32 x : c.v) os << x << " ";
  return os << c.hwnd;
}
// Turns expected settings into the form RecordingSettings stores, so that one comparison covers
// all ten values the page sent.
Call MakeCall(const Settings& s) {
  return Call{{s.nDataBits, s.bConvert, s.nPattern, s.bOnePush, s.nAlgorithm, s.nRGain, s.nGGain,
               s.nBGain, s.nNotifyTag},
              static_cast<HWND>(s.hNotifyWnd)};
}

// What the page is connected to: records every SetSettings and passes it on to a real filter.
class RecordingSettings : public SingleInterface<IYuvCodecSettings, &IID_IYuvCodecSettings> {
 public:
  // The page is handed this object in place of the filter, so each SetSettings it makes is seen
  // here first.
  explicit RecordingSettings(ComPtr<IYuvCodecSettings> real) : real_(std::move(real)) {}
  STDMETHODIMP GetSettings(INT32* pnDataBits, CodecSettings* pSettings) override {
    // After Drop reading fails, so a page can't fetch gains from a filter that is gone.
    return real_ ? real_->GetSettings(pnDataBits, pSettings) : E_UNEXPECTED;
  }
  STDMETHODIMP SetSettings(INT32 a, INT32 b, INT32 c, INT32 d, INT32 e, INT32 f, INT32 g, INT32 h,
                           INT32 i, HWND w) override {
    // Recorded before it is passed on, so a call the filter refuses is still in the list.
    calls.push_back(Call{{a, b, c, d, e, f, g, h, i}, w});
    return real_ ? real_->SetSettings(a, b, c, d, e, f, g, h, i, w) : S_OK;
  }
  // Lets go of the filter: what the page holds no longer keeps it alive.
  void Drop() { real_.Reset(); }
  std::vector<Call> calls;

 private:
  ComPtr<IYuvCodecSettings> real_;
};

// The wParam of every WM_ONEPUSH_RESULT a page's dialog received, by subclassing it.
std::vector<WPARAM>& NoticesSeen() {
  // One list for the whole process, because a window procedure has no object to write to.
  // OnePushRig::Start clears it so that notices from an earlier test aren't counted.
  static std::vector<WPARAM> seen;
  return seen;
}
WNDPROC& PageProc() {
  // Holds the dialog's own procedure, which RecordingProc goes on to call. There is one slot for
  // all pages, filled by Page::Subclass.
  static WNDPROC proc = nullptr;
  return proc;
}
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Noted before the dialog handles it, so a notice that the page goes on to ignore is listed too.
  if (msg == WM_ONEPUSH_RESULT) NoticesSeen().push_back(wp);
  return CallWindowProcW(PageProc(), hwnd, msg, wp, lp);
}

// A page of our module made by CLSID, with its site, connected to a recording front of a real
// filter, activated in a host window.
struct Page {
  // Declared first and so destroyed last: the page is released while its parent window still
  // exists.
  HostWindow host;
  ComPtr<IPropertyPage> page;
  ComPtr<RecordingPageSite> site = ComPtr<RecordingPageSite>::Adopt(new RecordingPageSite);
  ComPtr<RecordingSettings> settings;
  // Null while the page is inactive; the destructor goes by this to decide whether a Deactivate is
  // still due.
  HWND dlg = nullptr;

  testing::AssertionResult Open(ComPtr<IYuvCodecSettings> real) {
    // The steps follow a property frame's order: create, site, objects, activate. The first one
    // that fails ends Open with its HRESULT in the message, and the destructor undoes whatever was
    // reached.
    settings = ComPtr<RecordingSettings>::Adopt(new RecordingSettings(std::move(real)));
    HRESULT hr = CoCreateInstance(CLSID_YuvCodecPropertyPage, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IPropertyPage, page.PutVoid());
    if (FAILED(hr)) return testing::AssertionFailure() << "page by CLSID: " << HrString(hr);
    if (FAILED(hr = page->SetPageSite(site.Get())))
      return testing::AssertionFailure() << "SetPageSite: " << HrString(hr);
    IUnknown* object = settings.Get();
    if (FAILED(hr = page->SetObjects(1, &object)))
      return testing::AssertionFailure() << "SetObjects: " << HrString(hr);
    return Activate();
  }
  testing::AssertionResult Activate() {
    RECT rc = {10, 10, 600, 450};
    HRESULT hr = page->Activate(host.Handle(), &rc, FALSE);
    if (FAILED(hr)) return testing::AssertionFailure() << "Activate: " << HrString(hr);
    // Activate hands back no window, so the dialog is picked up as the host's first child.
    dlg = GetWindow(host.Handle(), GW_CHILD);
    if (!dlg) return testing::AssertionFailure() << "no dialog in the host window";
    PumpPending();
    return testing::AssertionSuccess();
  }
  void Deactivate() {
    EXPECT_EQ(S_OK, page->Deactivate());
    dlg = nullptr;
  }
  // Call this after Open or Activate, as it needs dlg. Deactivate destroys the window and the
  // subclassing goes with it, so a page activated again records no notices until this is called
  // once more.
  void Subclass() {
    WNDPROC old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc)));
    // On a second call for the same dialog the old procedure is RecordingProc itself. Storing that
    // would make it call itself without end.
    if (old != &RecordingProc) PageProc() = old;
  }
  // Undoes Open in reverse: the dialog, then the object, then the site. When the page could not be
  // created there is nothing to undo.
  ~Page() {
    if (!page) return;
    if (dlg) page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
  }

  HWND Item(int id) const { return GetDlgItem(dlg, id); }
  bool Checked(int id) const { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  LRESULT Pos(int id) const { return SendMessageW(Item(id), TBM_GETPOS, 0, 0); }
  std::string Label(int id) const { return Narrow(WindowText(Item(id))); }
  // A mouse click as the button takes it.
  void Click(int id) {
    // BM_CLICK is sent, not posted: the button's BN_CLICKED has reached the dialog by the time
    // this returns, so a test can look at settings->calls straight away. The pump then deals with
    // whatever was posted meanwhile.
    SendMessageW(Item(id), BM_CLICK, 0, 0);
    PumpPending();
  }
  // A key pressed and released on a trackbar.
  void Key(int id, WPARAM vk) {
    SetFocus(Item(id));
    // The lParam is laid out as for a real key: a repeat count of 1 here, and for the release
    // below the same count with the two top bits set, meaning the key was down and is now going
    // up.
    SendMessageW(Item(id), WM_KEYDOWN, vk, 1);
    SendMessageW(Item(id), WM_KEYUP, vk, 0xC0000001);
    PumpPending();
  }
};

// A filter object of the registered module, by CLSID.
ComPtr<IYuvCodecSettings> NewFilterSettings() {
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_YuvCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.PutVoid()));
  // The filter reference held here ends with the function; the interface returned keeps the object
  // alive.
  return SettingsOf(filter.Get());
}

// The filter's settings, with tag 0 and no window as the page sends them.
Settings Read(IYuvCodecSettings* s) {
  INT32 bits = 0;
  CodecSettings cs = {};
  EXPECT_EQ(S_OK, s->GetSettings(&bits, &cs));
  // With tag 0 and no window the result can be put through MakeCall and compared with what the
  // page sent.
  return tarvik::FromClient(bits, cs, 0, nullptr);
}

// The page registers with the system's regsvr32 before any test, and is removed after all.
class Registered : public testing::Environment {
 public:
  // A fatal failure here makes gtest skip the tests, which could not create the page by CLSID
  // anyway.
  void SetUp() override { ASSERT_EQ(0, Regsvr32(false)); }
  void TearDown() override { EXPECT_EQ(0, Regsvr32(true)); }
};
// Registered during static initialisation, since gtest must know an environment before
// RUN_ALL_TESTS. SetUp runs only then, after main has started. gtest owns the object, so nothing
// here deletes it.
const auto* const kRegistered = testing::AddGlobalTestEnvironment(new Registered);

// The page's defaults as the page sends them: the filter's, with no notice window and tag 0.
Settings PageDefaults() {
  Settings s;
  s.nNotifyTag = 0;
  return s;
}

// ---- dialog 101 ----

struct ControlRow {
  int id;  // -1: no identifier
  const wchar_t* cls;
  const wchar_t* text;
  // The exact style in the template. The resource test compares it whole, the live window test
  // only through StyleBits.
  DWORD style;
  // In dialog units, with a width and a height rather than right and bottom edges.
  int x, y, cx, cy;
};
const DWORD kChild = WS_CHILD | WS_VISIBLE;
// In template order.
const ControlRow kControls[] = {
    {kConvert, L"Button", L"Bayer Pattern Convert", BS_AUTOCHECKBOX | WS_TABSTOP | kChild, 13, 59,
     86, 10},
    {-1, L"Button", L"Data Bits (16 Bits Format) ", BS_GROUPBOX | kChild, 6, 5, 211, 29},
    {kBits16, L"Button", L"16 Bits", BS_AUTORADIOBUTTON | WS_GROUP | kChild, 18, 18, 37, 10},
    {kBits10, L"Button", L"10 Bits", BS_AUTORADIOBUTTON | kChild, 66, 18, 37, 10},
    {kBits12, L"Button", L"12 Bits", BS_AUTORADIOBUTTON | kChild, 116, 18, 37, 10},
    {kBits14, L"Button", L"14 Bits", BS_AUTORADIOBUTTON | WS_DISABLED | kChild, 168, 18, 37, 10},
    {-1, L"Button", L" S/W Color Conversion ", BS_GROUPBOX | kChild, 6, 40, 211, 147},
    {-1, L"Static", L"B gain", SS_LEFT | WS_GROUP | kChild, 25, 124, 21, 8},
    {-1, L"Static", L"G gain", SS_LEFT | WS_GROUP | kChild, 25, 144, 22, 8},
    {-1, L"Static", L"R gain", SS_LEFT | WS_GROUP | kChild, 25, 163, 22, 8},
    {kBGain, L"msctls_trackbar32", L"Slider1", TBS_BOTH | TBS_NOTICKS | WS_TABSTOP | kChild, 51,
     124, 118, 11},
    {kGGain, L"msctls_trackbar32", L"Slider2", TBS_BOTH | TBS_NOTICKS | WS_TABSTOP | kChild, 51,
     144, 118, 11},
    {kRGain, L"msctls_trackbar32", L"Slider3", TBS_BOTH | TBS_NOTICKS | WS_TABSTOP | kChild, 51,
     163, 118, 11},
    {kBLabel, L"Static", L"1.00", SS_CENTER | SS_CENTERIMAGE | WS_GROUP | kChild, 175, 124, 23, 10},
    {kGLabel, L"Static", L"1.00", SS_CENTER | WS_GROUP | kChild, 175, 144, 23, 10},
    {kRLabel, L"Static", L"1.00", SS_CENTER | WS_GROUP | kChild, 175, 163, 23, 10},
    {-1, L"Button", L"RGB Gain ", BS_GROUPBOX | kChild, 13, 111, 196, 69},
    {-1, L"Button", L"Algorithm ", BS_GROUPBOX | kChild, 15, 78, 84, 30},
    {k3x3, L"Button", L"3x3", BS_AUTORADIOBUTTON | WS_GROUP | kChild, 25, 92, 27, 10},
    {k5x5, L"Button", L"5x5", BS_AUTORADIOBUTTON | kChild, 62, 92, 27, 10},
    {kDirectional, L"Button", L"Directional", BS_AUTORADIOBUTTON | kChild, 25, 69, 60, 9},
    {-1, L"Button", L"Color Pattern ", BS_GROUPBOX | kChild, 108, 68, 101, 40},
    {kGBRG, L"Button", L"GB/RG", BS_AUTORADIOBUTTON | WS_GROUP | kChild, 116, 80, 40, 10},
    {kBGGR, L"Button", L"BG/GR", BS_AUTORADIOBUTTON | kChild, 164, 80, 40, 10},
    {kRGGB, L"Button", L"RG/GB", BS_AUTORADIOBUTTON | kChild, 116, 94, 40, 10},
    {kGRBG, L"Button", L"GR/BG", BS_AUTORADIOBUTTON | kChild, 164, 94, 40, 10},
    {kOnePush, L"Button", L"AWB OnePush", BS_PUSHBUTTON | WS_TABSTOP | kChild, 125, 50, 69, 14},
};

// The style bits the template sets: the control type and the window bits.
DWORD StyleBits(const wchar_t* cls, DWORD style) {
  // A live window may carry further bits that the system or the control added, so only those the
  // template decides are kept. The low bits mean different things in each class, hence a mask
  // chosen by class.
  DWORD mask = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | WS_DISABLED;
  if (!lstrcmpiW(cls, L"Button")) mask |= BS_TYPEMASK;
  // SS_CENTERIMAGE lies outside SS_TYPEMASK and has to be named, or the difference between the
  // blue label and the other two would go unnoticed.
  if (!lstrcmpiW(cls, L"Static")) mask |= SS_TYPEMASK | SS_CENTERIMAGE;
  if (!lstrcmpiW(cls, L"msctls_trackbar32")) mask |= 0x1F;  // TBS_ direction and tick bits
  return style & mask;
}

// Dialog 101 as the module holds it.
struct TemplateItem {
  DWORD style;
  short x, y, cx, cy;
  DWORD id;
  std::wstring cls, text;
};
struct Template {
  DWORD style = 0;
  short cx = 0, cy = 0;
  // Stays 0, and font stays empty, when the template has no DS_SETFONT.
  WORD pointSize = 0;
  std::wstring font;
  std::vector<TemplateItem> items;
};

// A DLGTEMPLATEEX with its items; false when the resource is not one.
bool ReadTemplate(HMODULE module, int id, Template* t) {
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));  // RT_DIALOG
  if (!res) return false;
  // Points into the loaded module, so there is nothing to free and the bytes last as long as the
  // module does.
  const BYTE* base = static_cast<const BYTE*>(LockResource(LoadResource(module, res)));
  const BYTE* end = base + SizeofResource(module, res);
  const BYTE* p = base;
  // These small readers share p and move it on, so the order of the calls below is the layout of
  // the format. Even a value nobody uses has to be read to step over it. memcpy is used because a
  // DWORD need not lie on an address fit for a direct read.
  auto word = [&] {
    WORD w;
    std::memcpy(&w, p, 2);
    p += 2;
    return w;
  };
  auto dword = [&] {
    DWORD d;
    std::memcpy(&d, p, 4);
    p += 4;
    return d;
  };
  auto text = [&] {  // sz_Or_Ord: a class ordinal as its name, or a string
    std::wstring out;
    WORD first = word();
    // A first word of 0xFFFF says that an ordinal follows in place of a string: 0x80 becomes
    // "Button", 0x82 "Static", and another one such as 0x85 becomes "#133".
    if (first == 0xFFFF) {
      WORD ord = word();
      out = ord == 0x80 ? L"Button" : ord == 0x82 ? L"Static" : L"#" + std::to_wstring(ord);
      return out;
    }
    // The loop also consumes the closing zero, leaving p on the next field. For an empty string
    // the first word is that zero and nothing more is read.
    for (WORD c = first; c; c = word()) out.push_back(wchar_t(c));
    return out;
  };
  // The extended format opens with version 1 and the signature 0xFFFF. A plain DLGTEMPLATE starts
  // with its style instead and is turned away here.
  if (word() != 1 || word() != 0xFFFF) return false;
  dword();  // help id
  dword();  // extended style
  t->style = dword();
  WORD count = word();
  p += 4;  // x, y
  t->cx = short(word());
  t->cy = short(word());
  text();  // menu
  text();  // class
  text();  // title
  // The font fields exist only with this style bit. Reading them without it would shift all the
  // items that follow.
  if (t->style & DS_SETFONT) {
    t->pointSize = word();
    word();  // weight
    p += 2;  // italic, charset
    t->font = text();
  }
  for (WORD i = 0; i < count; ++i) {
    // Each item starts on a DWORD boundary counted from the start of the template: an offset of 5
    // becomes 8, and 8 stays 8.
    p = base + ((p - base + 3) & ~3);
    // 24 bytes is the fixed part of an item: three DWORDs (12), four coordinates (8) and the id
    // (4).
    if (p + 24 > end) return false;
    TemplateItem item;
    dword();  // help id
    dword();  // extended style
    item.style = dword();
    item.x = short(word());
    item.y = short(word());
    item.cx = short(word());
    item.cy = short(word());
    item.id = dword();
    item.cls = text();
    item.text = text();
    // word() runs before p is read for the addition, as C++17 evaluates the right side first. The
    // skip therefore starts behind the length word; with a length of 0 only that word is passed.
    p += word();  // creation data
    t->items.push_back(item);
  }
  return p <= end;
}

// Checks the resource itself without making a window, so a wrong template shows up here apart from
// what the dialog manager does with it.
TEST(PageDialog, TemplateAsTheModuleHoldsIt) {
  Template t;
  ASSERT_TRUE(ReadTemplate(TarvikModule(), 101, &t));
  EXPECT_EQ(t.style, DWORD(WS_CHILD | DS_SETFONT));
  EXPECT_EQ(t.cx, 260);
  EXPECT_EQ(t.cy, 219);
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.font, L"MS Shell Dlg");
  // Fatal, because the loop uses one index for both lists.
  ASSERT_EQ(t.items.size(), std::size(kControls));
  for (size_t i = 0; i < t.items.size(); ++i) {
    const ControlRow& row = kControls[i];
    const TemplateItem& item = t.items[i];
    const std::string what = Narrow(row.text);
    // A row's -1 becomes 0xFFFFFFFF, which is how the extended format stores a control without an
    // identifier.
    EXPECT_EQ(item.id, DWORD(row.id)) << what;
    // Window class names are not case-sensitive, so the comparison isn't either.
    EXPECT_EQ(0, lstrcmpiW(item.cls.c_str(), row.cls)) << what << ": " << Narrow(item.cls);
    EXPECT_EQ(item.text, row.text) << what;
    EXPECT_EQ(item.style, row.style) << what << std::hex << ": style " << item.style;
    EXPECT_EQ(item.x, row.x) << what;
    EXPECT_EQ(item.y, row.y) << what;
    EXPECT_EQ(item.cx, row.cx) << what;
    EXPECT_EQ(item.cy, row.cy) << what;
  }
}

TEST(PageDialog, ControlsAsTheDialogManagerMadeThem) {
  Page p;
  ASSERT_TRUE(p.Open(NewFilterSettings()));
  // The dialog manager creates the controls in template order and GW_HWNDNEXT walks them in that
  // order, so row and window advance together. One missing control would put all later ones out of
  // step.
  HWND child = GetWindow(p.dlg, GW_CHILD);
  for (const ControlRow& row : kControls) {
    ASSERT_NE(child, nullptr) << "missing control after the previous one: " << Narrow(row.text);
    const std::string what = Narrow(row.text);
    wchar_t cls[64];
    GetClassNameW(child, cls, 64);
    EXPECT_EQ(0, lstrcmpiW(cls, row.cls)) << what << ": class " << Narrow(cls);
    // Only the low 16 bits are compared, so a control without an identifier matches whether its -1
    // comes back as 0xFFFF or with all bits set.
    EXPECT_EQ(row.id & 0xFFFF, GetDlgCtrlID(child) & 0xFFFF) << what;
    EXPECT_EQ(WindowText(child), row.text) << what;
    // A checked radio button takes the tab stop of its group.
    DWORD style = DWORD(GetWindowLongW(child, GWL_STYLE));
    // The test for a radio button needs no check of the class: under BS_TYPEMASK the static and
    // trackbar rows give 0, 1 or 8, while BS_AUTORADIOBUTTON is 9.
    DWORD tabStop = (row.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON ? WS_TABSTOP : 0;
    EXPECT_EQ(StyleBits(row.cls, style) & ~tabStop, row.style & ~tabStop)
        << what << std::hex << ": style " << style;
    // Position and size are each mapped from dialog units.
    RECT at = {row.x, row.y, row.cx, row.cy};
    // Here right and bottom hold the width and the height. Mapping the edge x + cx instead could
    // round to a different pixel than the dialog manager's own sum.
    MapDialogRect(p.dlg, &at);
    RECT got;
    GetWindowRect(child, &got);
    // Moves both corners from screen to dialog coordinates; the count of 2 treats the RECT as two
    // points.
    MapWindowPoints(nullptr, p.dlg, reinterpret_cast<POINT*>(&got), 2);
    EXPECT_EQ(got.left, at.left) << what;
    EXPECT_EQ(got.top, at.top) << what;
    EXPECT_EQ(got.right - got.left, at.right) << what;
    EXPECT_EQ(got.bottom - got.top, at.bottom) << what;
    child = GetWindow(child, GW_HWNDNEXT);
  }
  // The walk must end exactly where the table does.
  EXPECT_EQ(child, nullptr) << "a control more than the template has";

  DWORD style = DWORD(GetWindowLongW(p.dlg, GWL_STYLE));
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_FALSE(style & (WS_POPUP | WS_CAPTION | WS_BORDER));
  LOGFONTW font = {};
  ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(p.dlg, WM_GETFONT, 0, 0)),
                         sizeof(font), &font));
  EXPECT_STREQ(font.lfFaceName, L"MS Shell Dlg");
  HDC dc = GetDC(p.dlg);
  // A negative lfHeight is a character height in pixels. For 8 points at 96 dots per inch it is 8
  // * 96 / 72 = 10.67, which MulDiv rounds to 11, so -11.
  EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72));
  ReleaseDC(p.dlg, dc);
}

TEST(PageInfo, TitleFromTheStringTableAndTheDialogSizeInPixels) {
  Page p;
  ASSERT_TRUE(p.Open(NewFilterSettings()));
  PROPPAGEINFO info = {};
  ASSERT_EQ(S_OK, p.page->GetPageInfo(&info));
  ASSERT_NE(info.pszTitle, nullptr);
  EXPECT_STREQ(info.pszTitle, L"Zelk Digital Camera YUV Codec");
  // The template's size in dialog units, mapped by the live dialog because the pixels depend on
  // its font.
  RECT size = {0, 0, 260, 219};
  MapDialogRect(p.dlg, &size);
  EXPECT_EQ(info.size.cx, size.right);
  EXPECT_EQ(info.size.cy, size.bottom);
  // The caller owns the strings of PROPPAGEINFO. The struct was zeroed, and CoTaskMemFree does
  // nothing on null, so a string the page left out does no harm.
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszDocString);
  CoTaskMemFree(info.pszHelpFile);
  EXPECT_EQ(E_POINTER, p.page->GetPageInfo(nullptr));
}

// ---- the page's life with its frame ----

TEST(PageLife, BaseCallsInTheFramesOrder) {
  // Works on the bare interface instead of Page, since Page makes the calls in the right order and
  // this test needs the wrong ones too.
  ComPtr<IPropertyPage> page;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_YuvCodecPropertyPage, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IPropertyPage, page.PutVoid()));
  HostWindow host;
  RECT rc = {0, 0, 400, 300};
  // Nothing to show before an object is set.
  EXPECT_EQ(E_UNEXPECTED, page->Activate(host.Handle(), &rc, FALSE));
  EXPECT_EQ(E_UNEXPECTED, page->Show(SW_SHOW));
  EXPECT_EQ(E_UNEXPECTED, page->Deactivate());
  EXPECT_EQ(E_POINTER, page->SetObjects(1, nullptr));
  // An object without the settings interface.
  ComPtr<RecordingPageSite> stranger = ComPtr<RecordingPageSite>::Adopt(new RecordingPageSite);
  IUnknown* object = stranger.Get();
  // The refused object must not be kept either, which the Activate that follows shows: it still
  // finds nothing to display.
  EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, &object));
  EXPECT_EQ(E_UNEXPECTED, page->Activate(host.Handle(), &rc, FALSE));

  auto settings = ComPtr<RecordingSettings>::Adopt(new RecordingSettings(NewFilterSettings()));
  object = settings.Get();
  ASSERT_EQ(S_OK, page->SetObjects(1, &object));
  // A second object is refused while one is set; it takes SetObjects(0, nullptr) to let go of the
  // first.
  EXPECT_EQ(E_UNEXPECTED, page->SetObjects(1, &object));
  ASSERT_EQ(S_OK, page->Activate(host.Handle(), &rc, FALSE));
  EXPECT_EQ(E_UNEXPECTED, page->Activate(host.Handle(), &rc, FALSE));
  HWND dlg = GetWindow(host.Handle(), GW_CHILD);
  ASSERT_NE(dlg, nullptr);
  // The host stays hidden (showing windows costs time under Wine): the page's own flag tells.
  auto shown = [dlg] { return (GetWindowLongW(dlg, GWL_STYLE) & WS_VISIBLE) != 0; };
  EXPECT_TRUE(shown());
  EXPECT_EQ(S_OK, page->Show(SW_HIDE));
  EXPECT_FALSE(shown());
  EXPECT_EQ(E_INVALIDARG, page->Show(SW_MAXIMIZE));
  EXPECT_EQ(S_OK, page->Show(SW_SHOW));
  // A page is moved by edges in the parent's client coordinates, so the dialog's screen rectangle
  // is mapped into the host before the two are compared.
  RECT moved = {30, 40, 330, 340};
  EXPECT_EQ(S_OK, page->Move(&moved));
  RECT at;
  GetWindowRect(dlg, &at);
  MapWindowPoints(nullptr, host.Handle(), reinterpret_cast<POINT*>(&at), 2);
  EXPECT_TRUE(EqualRect(&at, &moved));
  EXPECT_EQ(E_POINTER, page->Move(nullptr));
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  EXPECT_EQ(E_NOTIMPL, page->Help(nullptr));
  MSG msg = {};
  EXPECT_EQ(E_NOTIMPL, page->TranslateAccelerator(&msg));
  // Apply wants a site; with one and nothing changed, nothing is sent.
  EXPECT_EQ(E_UNEXPECTED, page->Apply());
  ComPtr<RecordingPageSite> site = ComPtr<RecordingPageSite>::Adopt(new RecordingPageSite);
  ASSERT_EQ(S_OK, page->SetPageSite(site.Get()));
  EXPECT_EQ(E_UNEXPECTED, page->SetPageSite(site.Get()));
  EXPECT_EQ(S_OK, page->Apply());
  // Covers the whole sequence so far: activating, hiding, showing, moving and an Apply without
  // changes have sent nothing.
  EXPECT_TRUE(settings->calls.empty());

  EXPECT_EQ(S_OK, page->Deactivate());
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
  EXPECT_EQ(S_OK, page->SetPageSite(nullptr));
  EXPECT_EQ(E_UNEXPECTED, page->SetPageSite(nullptr));
}

// ---- what activation shows ----

TEST(PageShows, TheFiltersSettingsIncluding14BitsDisabledButChecked) {
  ComPtr<IYuvCodecSettings> filter = NewFilterSettings();
  // Data bits, Bayer, pattern, one-push, algorithm, red, green, blue.
  ASSERT_EQ(S_OK, Apply(filter.Get(), Settings{14, 1, 3, 0, 2, 120, 90, 250}));
  Page p;
  ASSERT_TRUE(p.Open(filter));
  EXPECT_TRUE(p.Checked(kBits14));
  EXPECT_FALSE(p.Enabled(kBits14));
  for (int id : {kBits16, kBits10, kBits12, k3x3, kGBRG, kBGGR, kRGGB})
    EXPECT_FALSE(p.Checked(id)) << id;
  EXPECT_TRUE(p.Checked(kConvert));
  EXPECT_TRUE(p.Checked(k5x5));
  EXPECT_TRUE(p.Checked(kGRBG));
  // A trackbar holds the gain in hundredths and its label shows the factor: position 120 reads
  // "1.20".
  EXPECT_EQ(p.Pos(kRGain), 120);
  EXPECT_EQ(p.Pos(kGGain), 90);
  EXPECT_EQ(p.Pos(kBGain), 250);
  EXPECT_EQ(p.Label(kRLabel), "1.20");
  EXPECT_EQ(p.Label(kGLabel), "0.90");
  EXPECT_EQ(p.Label(kBLabel), "2.50");
  for (int id : {kRGain, kGGain, kBGain}) {
    EXPECT_EQ(SendMessageW(p.Item(id), TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageW(p.Item(id), TBM_GETRANGEMAX, 0, 0), 300);
  }
  EXPECT_TRUE(p.Enabled(kOnePush));
  // Showing sends nothing.
  EXPECT_TRUE(p.settings->calls.empty());
}

TEST(PageShows, NoAlgorithmButtonForAlgorithm0AndAnApplySendsItAs0) {
  ComPtr<IYuvCodecSettings> filter = NewFilterSettings();
  Settings s = PageDefaults();
  s.nAlgorithm = 0;
  ASSERT_EQ(S_OK, Apply(filter.Get(), s));
  Page p;
  ASSERT_TRUE(p.Open(filter));
  EXPECT_FALSE(p.Checked(k3x3));
  EXPECT_FALSE(p.Checked(k5x5));
  EXPECT_TRUE(p.Checked(kGBRG));  // pattern 0
  EXPECT_TRUE(p.Checked(kBits10));
  // Clicks in another group on purpose. The page sends everything at once, so it has to keep the 0
  // it was given instead of deriving an algorithm from buttons of which none is checked.
  p.Click(kRGGB);
  ASSERT_FALSE(p.settings->calls.empty());
  Settings want = s;
  want.nPattern = 2;
  EXPECT_EQ(p.settings->calls.back(), MakeCall(want));
}

TEST(PageShows, TheDirectionalKernelAsTheThirdAlgorithmButton) {
  ComPtr<IYuvCodecSettings> filter = NewFilterSettings();
  Settings s = PageDefaults();
  s.nAlgorithm = 3;
  ASSERT_EQ(S_OK, Apply(filter.Get(), s));
  Page p;
  ASSERT_TRUE(p.Open(filter));
  EXPECT_TRUE(p.Checked(kDirectional));
  EXPECT_FALSE(p.Checked(k3x3));
  EXPECT_FALSE(p.Checked(k5x5));
  // One group: a click on 3x3 clears the directional button, and 3x3 is what is sent.
  p.Click(k3x3);
  EXPECT_FALSE(p.Checked(kDirectional));
  ASSERT_FALSE(p.settings->calls.empty());
  Settings want = s;
  want.nAlgorithm = 1;
  EXPECT_EQ(p.settings->calls.back(), MakeCall(want));
}

// ---- every change is sent at once, all ten values ----

TEST(PageSends, EachClickAndSliderMoveAtOnceWithTheApplyButtonLeftAlone) {
  ComPtr<IYuvCodecSettings> filter = NewFilterSettings();
  Page p;
  ASSERT_TRUE(p.Open(filter));
  // Carries on from step to step: each change is laid over the earlier ones, so the order of the
  // table matters. "B gain down", for example, expects 99 because the gain is still 100 there.
  Settings want = PageDefaults();
  ASSERT_TRUE(p.Checked(kBits10));

  struct Step {
    const char* what;
    int id;
    WPARAM key;  // 0: a click
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*change)(Settings&);
    int label;
    const char* text;
  };
  const Step steps[] = {
      {"16 Bits", kBits16, 0, [](Settings& s) { s.nDataBits = 16; }, 0, nullptr},
      {"12 Bits", kBits12, 0, [](Settings& s) { s.nDataBits = 12; }, 0, nullptr},
      {"Bayer on", kConvert, 0, [](Settings& s) { s.bConvert = 1; }, 0, nullptr},
      {"BG/GR", kBGGR, 0, [](Settings& s) { s.nPattern = 1; }, 0, nullptr},
      {"GR/BG", kGRBG, 0, [](Settings& s) { s.nPattern = 3; }, 0, nullptr},
      {"5x5", k5x5, 0, [](Settings& s) { s.nAlgorithm = 2; }, 0, nullptr},
      {"Directional", kDirectional, 0, [](Settings& s) { s.nAlgorithm = 3; }, 0, nullptr},
      {"5x5 again", k5x5, 0, [](Settings& s) { s.nAlgorithm = 2; }, 0, nullptr},
      {"R gain up", kRGain, VK_RIGHT, [](Settings& s) { s.nRGain = 101; }, kRLabel, "1.01"},
      {"B gain down", kBGain, VK_LEFT, [](Settings& s) { s.nBGain = 99; }, kBLabel, "0.99"},
      {"G gain to the end", kGGain, VK_END, [](Settings& s) { s.nGGain = 300; }, kGLabel, "3.00"},
      {"B gain to 0", kBGain, VK_HOME, [](Settings& s) { s.nBGain = 0; }, kBLabel, "0.00"},
      {"Bayer off", kConvert, 0, [](Settings& s) { s.bConvert = 0; }, 0, nullptr},
      {"10 Bits", kBits10, 0, [](Settings& s) { s.nDataBits = 10; }, 0, nullptr},
  };
  for (const Step& step : steps) {
    // Marks where this step's calls begin; the loop below checks each of them, not just the last.
    size_t before = p.settings->calls.size();
    if (step.key) {
      p.Key(step.id, step.key);
    } else {
      p.Click(step.id);
    }
    step.change(want);
    ASSERT_GT(p.settings->calls.size(), before) << step.what << ": nothing sent";
    // A slider sends on every notification (the move and the end of it), always everything.
    for (size_t i = before; i < p.settings->calls.size(); ++i) {
      EXPECT_EQ(p.settings->calls[i], MakeCall(want)) << step.what;
    }
    if (step.label) {
      EXPECT_EQ(p.Label(step.label), step.text) << step.what;
    }
    Settings now = Read(filter.Get());
    EXPECT_EQ(MakeCall(now), MakeCall(want)) << step.what << ": the filter holds other values";
    // A status change is what makes a property frame enable its Apply button, so the site must
    // hear nothing.
    EXPECT_TRUE(p.site->status.empty()) << step.what << ": the page told the frame it changed";
    EXPECT_EQ(S_FALSE, p.page->IsPageDirty()) << step.what;
  }
  // The disabled button and strangers' commands send nothing.
  size_t before = p.settings->calls.size();
  // A disabled button takes no click, so the command it would send is made by hand: the id in the
  // low word, BN_CLICKED in the high one.
  SendMessageW(p.dlg, WM_COMMAND, MAKEWPARAM(kBits14, BN_CLICKED), LPARAM(p.Item(kBits14)));
  SendMessageW(p.dlg, WM_COMMAND, MAKEWPARAM(kBLabel, BN_CLICKED), LPARAM(p.Item(kBLabel)));
  SendMessageW(p.dlg, WM_COMMAND, MAKEWPARAM(4711, BN_CLICKED), 0);
  EXPECT_EQ(p.settings->calls.size(), before);
}

// ---- one-push from the page ----

// A page on a filter that converts tinted Bayer frames in a running graph.
struct OnePushRig {
  // Held by pointer so that a test can destroy graph and filter while the page lives on. Otherwise
  // p, declared later, is destroyed first and closes the page before the graph goes.
  std::unique_ptr<Chain> ch = std::make_unique<Chain>();
  Page p;
  testing::AssertionResult Start() {
    testing::AssertionResult made = ch->Make(kY800, 64, 48, false);
    if (!made) return made;
    Settings s = PageDefaults();
    s.bConvert = 1;
    if (FAILED(Apply(ch->settings.Get(), s))) return testing::AssertionFailure() << "settings";
    testing::AssertionResult opened = p.Open(ch->settings);
    if (!opened) return opened;
    // The dialog exists only after Open, and no frame flows before Resume, so a notice can't slip
    // past the recording.
    p.Subclass();
    NoticesSeen().clear();
    return Resume();
  }
  // Frames (again).
  testing::AssertionResult Resume() {
    ch->g.source->QueueFrames({TintedMosaic(64, 48)}, true);
    if (FAILED(ch->g.control->Run())) return testing::AssertionFailure() << "run";
    return testing::AssertionSuccess();
  }
  void Stop() {
    // The source is asked to end and given up to 30 seconds before the graph stops. After this
    // Resume can start it again.
    ch->g.source->RequestStop();
    ch->g.source->WaitPushed(30000);
    ch->g.control->Stop();
  }
  IYuvCodecSettings* Filter() { return ch->settings.Get(); }
};

void ExpectGainsShown(const Page& p, const Settings& s) {
  const struct {
    int trackbar, label;
    INT32 value;
  } gains[] = {
      {kRGain, kRLabel, s.nRGain}, {kGGain, kGLabel, s.nGGain}, {kBGain, kBLabel, s.nBGain}};
  for (const auto& g : gains) {
    // The slider stops at its range while the label shows the true value: a gain of 350 puts the
    // slider at 300 and the label at "3.50".
    EXPECT_EQ(p.Pos(g.trackbar), std::min<INT32>(300, std::max<INT32>(0, g.value))) << g.trackbar;
    char text[16];
    std::snprintf(text, sizeof text, "%4.2f", g.value / 100.0);
    EXPECT_EQ(p.Label(g.label), text) << g.trackbar;
  }
}

TEST(PageOnePush, ButtonDisabledUntilTheFiltersNoticeMovesTheSliders) {
  OnePushRig rig;
  ASSERT_TRUE(rig.Start());
  Page& p = rig.p;
  p.Click(kOnePush);
  ASSERT_FALSE(p.settings->calls.empty());
  EXPECT_EQ(p.settings->calls.back().v[3], 1) << "bOnePush not sent";
  // The window field stays null in what the page sends, so a notice has to find the page by
  // another way than SetSettings.
  EXPECT_EQ(p.settings->calls.back().hwnd, nullptr) << "the page registers no client window";
  EXPECT_FALSE(p.Enabled(kOnePush));
  // The notice moves the sliders, and a slider move normally sends. The count must therefore stay
  // the same, or the page would be feeding the filter's own result back to it.
  size_t sent = p.settings->calls.size();

  // The notice is handled only while this thread pumps its messages; merely sleeping would leave
  // the button disabled.
  bool enabled = PumpUntil([&] { return p.Enabled(kOnePush); }, 30000);
  // Stopped before the checks, so a failed ASSERT doesn't leave the frames running.
  rig.Stop();
  ASSERT_TRUE(enabled) << "no notice re-enabled the button";
  ASSERT_FALSE(NoticesSeen().empty());
  EXPECT_NE(NoticesSeen()[0], WPARAM(0));
  EXPECT_EQ(p.settings->calls.size(), sent) << "the notice was applied back";

  Settings now = Read(rig.Filter());
  EXPECT_EQ(now.bOnePush, 0);
  EXPECT_TRUE(now.nRGain != 100 || now.nBGain != 100) << "the white balance changed nothing";
  ExpectGainsShown(p, now);
  // The next change sends the new gains with the request cleared.
  p.Click(kBits16);
  // Starts from the filter's new gains: a page that sent its old ones would undo the white balance
  // with the next click.
  Settings want = now;
  want.nDataBits = 16;
  EXPECT_EQ(p.settings->calls.back(), MakeCall(want));
}

TEST(PageOnePush, StrangersNoticesAreIgnored) {
  OnePushRig rig;
  ASSERT_TRUE(rig.Start());
  rig.Stop();  // no frames: the request stays pending
  Page& p = rig.p;
  p.Click(kOnePush);
  ASSERT_FALSE(p.Enabled(kOnePush));
  // Its address is readable and holds plausible gains, while the other values are no usable
  // pointers. A page that read gains through wParam would show 2.50 for this one and could crash
  // on the rest.
  INT32 lookalike[3] = {250, 250, 250};
  for (WPARAM wp : {WPARAM(0), WPARAM(0x10), WPARAM(0xDEADBEEF), WPARAM(lookalike), ~WPARAM(0)}) {
    // Sent and then posted, to cover both ways a message can reach the dialog.
    SendMessageW(p.dlg, WM_ONEPUSH_RESULT, wp, 0);
    PostMessageW(p.dlg, WM_ONEPUSH_RESULT, wp, 7);
    PumpPending();
  }
  EXPECT_FALSE(p.Enabled(kOnePush));
  EXPECT_EQ(p.Pos(kRGain), 100);
  EXPECT_EQ(p.Label(kRLabel), "1.00");
  EXPECT_EQ(p.Pos(kBGain), 100);
}

TEST(PageOnePush, NoticeArrivingAfterItsFilterWasReleased) {
  OnePushRig rig;
  ASSERT_TRUE(rig.Start());
  Page& p = rig.p;
  p.Click(kOnePush);
  // The request ends while no message is handled: its notice stays queued.
  DWORD start = GetTickCount();
  while (Read(rig.Filter()).bOnePush && GetTickCount() - start < 30000) Sleep(20);
  rig.Stop();
  // Copied while the filter still exists, as there is nothing left to ask afterwards.
  Settings finished = Read(rig.Filter());
  ASSERT_EQ(finished.bOnePush, 0) << "the request did not end";
  // The filter goes: the graph, the test's references and the page's (through its front).
  p.settings->Drop();
  rig.ch.reset();
  // The page handles the notice only now. Its settings object answers E_UNEXPECTED since Drop, so
  // the gains it shows can't come from the filter.
  ASSERT_TRUE(PumpUntil([&] { return !NoticesSeen().empty(); }, 5000)) << "no notice queued";
  EXPECT_TRUE(p.Enabled(kOnePush));
  ExpectGainsShown(p, finished);
}

// A notice for a page that is not active is not shown; the page keeps its older gains.
TEST(PageOnePush, NoticeWhileInactiveIsIgnored) {
  OnePushRig rig;
  ASSERT_TRUE(rig.Start());
  Page& p = rig.p;
  p.Click(kBits16);  // applies: the filter now knows the page's window
  p.Deactivate();    // another tab: the page's window goes
  Settings request = Read(rig.Filter());
  request.bOnePush = 1;
  // Goes straight to the filter, past the recording front, so the page has no part in this
  // request.
  ASSERT_EQ(S_OK, Apply(rig.Filter(), request));
  DWORD start = GetTickCount();
  while (Read(rig.Filter()).bOnePush && GetTickCount() - start < 30000) Sleep(20);
  // Gives a notice that was queued after all the chance to arrive before the page is looked at.
  PumpPending();
  rig.Stop();
  Settings balanced = Read(rig.Filter());
  ASSERT_EQ(balanced.bOnePush, 0);
  // Without a real change in the filter's gains, the older values checked below would prove
  // nothing.
  ASSERT_TRUE(balanced.nRGain != 100 || balanced.nBGain != 100);

  // The object is not set again, and the page comes back with the values it kept, not with those
  // the filter holds now.
  ASSERT_TRUE(p.Activate());
  Settings old = PageDefaults();
  old.nDataBits = 16;
  ExpectGainsShown(p, old);
  p.Click(kBits12);
  old.nDataBits = 12;
  // The rig had conversion on before the page opened, which PageDefaults doesn't know. As the
  // click sends all values, it also puts the gains of 100 back into the filter.
  old.bConvert = 1;
  EXPECT_EQ(p.settings->calls.back(), MakeCall(old));
}

// Two pages open: the one closing leaves the other registered for notices.
TEST(PageOnePush, ClosingOnePageLeavesTheOthersNotices) {
  Page first;
  ASSERT_TRUE(first.Open(NewFilterSettings()));
  OnePushRig rig;
  ASSERT_TRUE(rig.Start());
  first.Click(kBits16);
  rig.p.Click(kBits16);  // the second page's window is the one notices go to now
  // Closing may take away only this page's own claim to notices; the rig's page still has to get
  // the answer to the request made next.
  first.Deactivate();
  rig.p.Click(kOnePush);
  EXPECT_FALSE(rig.p.Enabled(kOnePush));
  bool enabled = PumpUntil([&] { return rig.p.Enabled(kOnePush); }, 30000);
  rig.Stop();
  EXPECT_TRUE(enabled) << "the first page's closing took the second page's notices";
}

// A filter made while another filter's page waits for a notice.
TEST(PageOnePush, ANewFilterLeavesAnotherFiltersPageItsNotices) {
  OnePushRig rig;
  ASSERT_TRUE(rig.Start());
  rig.Stop();  // no frames: the request waits
  rig.p.Click(kOnePush);
  ASSERT_FALSE(rig.p.Enabled(kOnePush));
  ComPtr<IBaseFilter> another;
  // Creating the filter is the whole disturbance: it is never connected or given settings.
  ASSERT_EQ(S_OK, CreateTarvik(&another));
  ASSERT_TRUE(rig.Resume());
  bool enabled = PumpUntil([&] { return rig.p.Enabled(kOnePush); }, 30000);
  rig.Stop();
  EXPECT_TRUE(enabled) << "a new filter cut the page off its own filter's notices";
}

// Two filters, each with its page: the page applied last is the other filter's.
TEST(PageOnePush, EachFiltersNoticesGoToItsOwnPage) {
  OnePushRig rig;
  ASSERT_TRUE(rig.Start());
  // Without frames the request stays open until the other page has applied too; Resume then lets
  // it finish.
  rig.Stop();
  Page other;
  ASSERT_TRUE(other.Open(NewFilterSettings()));
  rig.p.Click(kOnePush);
  other.Click(kBits16);
  ASSERT_TRUE(rig.Resume());
  bool enabled = PumpUntil([&] { return rig.p.Enabled(kOnePush); }, 30000);
  rig.Stop();
  EXPECT_TRUE(enabled) << "the notice went to the other filter's page";
  // The other filter got no frames and keeps its gains at 100, so a different value here could
  // only be a stray notice.
  EXPECT_EQ(other.Pos(kRGain), 100) << "the other page shows this filter's gains";
  EXPECT_EQ(other.Label(kBLabel), "1.00");
}

// ---- the system's property frame ----

// The top-level window of the thread that holds our page's one-push button.
BOOL CALLBACK TestFrame(HWND hwnd, LPARAM lp) {
  // Asks for the id and the text together, since another window of the thread might use the same
  // number. The hidden host windows of other tests are passed over.
  if (IsWindowVisible(hwnd) && FindControl(hwnd, kOnePush, L"AWB OnePush")) {
    *reinterpret_cast<HWND*>(lp) = hwnd;
    // Ends the enumeration at the first match, which is handed back through the address in lp.
    return FALSE;
  }
  return TRUE;
}
HWND FindFrame(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(thread, TestFrame, LPARAM(&found));
  return found;
}

TEST(PropertyFrame, ShowsThePageOfAFilterInAGraphAndClosesOnAMessage) {
  Chain ch;
  ASSERT_TRUE(ch.Make(kY800, 64, 48, false));
  ComPtr<ISpecifyPropertyPages> specify;
  ASSERT_EQ(S_OK, ch.g.codec.As(IID_ISpecifyPropertyPages, &specify));
  CAUUID pages = {};
  ASSERT_EQ(S_OK, specify->GetPages(&pages));
  ASSERT_EQ(pages.cElems, 1u);

  // The frame is modal: a helper thread looks at it, works it and closes it.
  struct Seen {
    // The two Apply flags start as true, the failing answer, so a helper that never got to look
    // can't pass the EXPECT_FALSE checks.
    bool frame = false, page = false, applyFound = false, applyEnabledBefore = true,
         applyEnabledAfter = true, clicked = false;
    INT32 dataBits = 0;
    std::string picture;
  } seen;
  // Taken before the helper starts: the frame belongs to this thread, and the helper has to search
  // this thread's windows, not its own.
  const DWORD self = GetCurrentThreadId();
  const std::string picturePath = Option("screenshot");
  IYuvCodecSettings* filter = ch.settings.Get();
  std::thread helper([&] {
    HWND frame = nullptr;
    // Looks every 100 ms for up to 20 seconds.
    for (int i = 0; i < 200 && !frame; ++i) {
      Sleep(100);
      frame = FindFrame(self);
    }
    seen.frame = frame != nullptr;
    if (!frame) return;
    Sleep(500);  // let it paint
    HWND apply = FindControl(frame, 0, L"&Apply");
    if (!apply) apply = FindControl(frame, 0, L"Apply");
    seen.applyFound = apply != nullptr;
    if (apply) seen.applyEnabledBefore = IsWindowEnabled(apply) != FALSE;
    HWND bits16 = FindControl(frame, kBits16, L"16 Bits");
    seen.page = bits16 != nullptr && FindControl(frame, kRGain, L"Slider3") != nullptr;
    if (bits16) {
      // Sent from the helper, the click runs on the frame's thread, which pumps messages in its
      // modal loop. Once it returns the page has dealt with it, so the filter can be read at once.
      SendMessageW(bits16, BM_CLICK, 0, 0);
      seen.clicked = SendMessageW(bits16, BM_GETCHECK, 0, 0) == BST_CHECKED;
      INT32 bits = 0;
      CodecSettings cs = {};
      if (SUCCEEDED(filter->GetSettings(&bits, &cs))) seen.dataBits = bits;
    }
    if (apply) seen.applyEnabledAfter = IsWindowEnabled(apply) != FALSE;
    if (!picturePath.empty()) {
      Sleep(300);
      RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      Sleep(300);
      std::string error;
      seen.picture = SaveWindowPicture(frame, picturePath, &error) ? "saved" : error;
    }
    // Posted, so the helper doesn't wait on a window that is being destroyed. Closing it ends the
    // modal loop and lets the call below return.
    PostMessageW(frame, WM_CLOSE, 0, 0);
  });

  IUnknown* object = ch.g.codec.Get();
  // Blocks until the frame is closed, which is why the helper must already be running.
  HRESULT hr = OleCreatePropertyFrame(nullptr, 40, 40, L"Zelk YUV Codec", 1, &object, pages.cElems,
                                      pages.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
  // After the join seen belongs to this thread alone; reading it earlier would race with the
  // helper.
  helper.join();
  // GetPages hands the array over to the caller, who frees it once the frame no longer needs it.
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(S_OK, hr);
  ASSERT_TRUE(seen.frame) << "no property frame with the page appeared";
  EXPECT_TRUE(seen.page) << "the page's controls are not in the frame";
  EXPECT_TRUE(seen.clicked);
  EXPECT_EQ(seen.dataBits, 16) << "the click in the frame did not reach the filter";
  EXPECT_TRUE(seen.applyFound) << "no Apply button in the frame";
  EXPECT_FALSE(seen.applyEnabledBefore);
  EXPECT_FALSE(seen.applyEnabledAfter) << "a change enabled the frame's Apply button";
  if (!picturePath.empty()) {
    EXPECT_EQ(seen.picture, "saved");
    std::printf("[ info ] picture of the frame: %s\n", picturePath.c_str());
  }
}

}  // namespace
}  // namespace wt
