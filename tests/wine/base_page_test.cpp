// CBasePropertyPage through a small page of the test program's own (its dialog and Korean title
// come from this program's resources, as another module's would): the hooks in the frame's
// order, every dialog message to OnReceiveMessage, the dirty flag with the site's status and
// Apply; and the message-box seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "streams.h"

namespace wt {
namespace {

constexpr int kDialog = 200, kButton = 300, kTitle = 400;

// Records the hooks; its button marks the page changed.
class TestPage : public CBasePropertyPage {
 public:
  TestPage() : CBasePropertyPage(L"test page", nullptr, kDialog, kTitle) {}

  HRESULT OnConnect(IUnknown* p) override {
    log.push_back("connect");
    connected = p;
    return refuse ? E_NOINTERFACE : S_OK;
  }
  HRESULT OnDisconnect() override {
    log.push_back("disconnect");
    connected = nullptr;
    return S_OK;
  }
  HRESULT OnActivate() override {
    // The dialog and its controls exist by now.
    log.push_back(GetDlgItem(m_hwnd, kButton) ? "activate" : "activate without a dialog");
    return S_OK;
  }
  HRESULT OnDeactivate() override {
    log.push_back(IsWindow(m_hwnd) ? "deactivate" : "deactivate without a dialog");
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    log.push_back("apply");
    return applyResult;
  }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    messages.push_back(msg);
    if (msg == WM_COMMAND && LOWORD(wp) == kButton) {
      SetDirty();
      return TRUE;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wp, lp);
  }
  HWND Window() const { return m_hwnd; }
  bool Saw(UINT msg) const {
    for (UINT m : messages)
      if (m == msg) return true;
    return false;
  }

  std::vector<std::string> log;
  std::vector<UINT> messages;
  IUnknown* connected = nullptr;
  bool refuse = false;
  HRESULT applyResult = S_OK;
};

// This program is the module the base layer takes resources from.
class ThisModule : public testing::Environment {
 public:
  void SetUp() override { DShowAttachModule(GetModuleHandleW(nullptr), nullptr, 0); }
  void TearDown() override { DShowDetachModule(); }
};
const auto* const kThisModule = testing::AddGlobalTestEnvironment(new ThisModule);

struct Host {
  HWND hwnd = CreateWindowExW(0, L"Static", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
  ~Host() { DestroyWindow(hwnd); }
};

// A new page (the test's reference through IPropertyPage), a host window and a site, which
// also serves as the page's object.
class BasePage : public testing::Test {
 protected:
  BasePage() { page->NonDelegatingQueryInterface(IID_IPropertyPage, p.PutVoid()); }
  HRESULT Connect() {
    IUnknown* object = site.Get();
    return p->SetObjects(1, &object);
  }
  HRESULT Activate() {
    RECT rc = {0, 0, 300, 200};
    return p->Activate(host.hwnd, &rc, FALSE);
  }

  TestPage* page = new TestPage;
  ComPtr<IPropertyPage> p;
  Host host;
  ComPtr<RecordingPageSite> site = ComPtr<RecordingPageSite>::Adopt(new RecordingPageSite);
};

TEST_F(BasePage, TitleFromTheModulesStringTableAndSizeFromItsDialog) {
  PROPPAGEINFO info = {};
  ASSERT_EQ(S_OK, p->GetPageInfo(&info));
  EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
  ASSERT_NE(info.pszTitle, nullptr);
  EXPECT_STREQ(info.pszTitle, L"\xCE74\xBA54\xB77C \xC81C\xC5B4");
  EXPECT_EQ(info.pszDocString, nullptr);
  EXPECT_EQ(info.pszHelpFile, nullptr);
  CoTaskMemFree(info.pszTitle);

  // The size in pixels is the dialog's, as the dialog manager makes it.
  ASSERT_EQ(S_OK, Connect());
  ASSERT_EQ(S_OK, Activate());
  RECT size = {0, 0, 120, 60};
  MapDialogRect(page->Window(), &size);
  EXPECT_EQ(info.size.cx, size.right);
  EXPECT_EQ(info.size.cy, size.bottom);
  EXPECT_EQ(S_OK, p->Deactivate());
  EXPECT_EQ(S_OK, p->SetObjects(0, nullptr));
}

TEST_F(BasePage, HooksInTheFramesOrderAndEveryMessageToThePage) {
  ASSERT_EQ(S_OK, p->SetPageSite(site.Get()));
  page->refuse = true;
  EXPECT_EQ(E_NOINTERFACE, Connect());
  EXPECT_EQ(E_UNEXPECTED, Activate()) << "activated without an object";
  page->refuse = false;
  ASSERT_EQ(S_OK, Connect());
  EXPECT_EQ(page->connected, static_cast<IUnknown*>(site.Get()));

  ASSERT_EQ(S_OK, Activate());
  HWND dlg = page->Window();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetParent(dlg), host.hwnd);
  EXPECT_TRUE(page->Saw(WM_INITDIALOG));
  page->messages.clear();
  SendMessageW(GetDlgItem(dlg, kButton), BM_CLICK, 0, 0);
  EXPECT_TRUE(page->Saw(WM_COMMAND));
  SendMessageW(dlg, WM_USER + 77, 1, 2);
  EXPECT_TRUE(page->Saw(WM_USER + 77));

  EXPECT_EQ(S_OK, p->Deactivate());
  EXPECT_TRUE(page->Saw(WM_DESTROY));
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(page->Window(), nullptr);
  EXPECT_EQ(S_OK, p->SetObjects(0, nullptr));
  EXPECT_EQ(page->connected, nullptr);
  // Nothing connected: nothing to disconnect.
  EXPECT_EQ(S_OK, p->SetObjects(0, nullptr));
  EXPECT_EQ(S_OK, p->SetPageSite(nullptr));

  // The refused connection, the accepted one, then the frame's order.
  const std::vector<std::string> want = {"connect", "connect", "activate", "deactivate",
                                         "disconnect"};
  EXPECT_EQ(page->log, want);
}

TEST_F(BasePage, DirtyTellsTheSiteAndApplyClearsIt) {
  ASSERT_EQ(S_OK, p->SetPageSite(site.Get()));
  ASSERT_EQ(S_OK, Connect());
  ASSERT_EQ(S_OK, Activate());
  EXPECT_EQ(S_FALSE, p->IsPageDirty());
  EXPECT_EQ(S_OK, p->Apply());  // nothing changed: nothing applied
  page->log.clear();

  SendMessageW(GetDlgItem(page->Window(), kButton), BM_CLICK, 0, 0);
  EXPECT_EQ(S_OK, p->IsPageDirty());
  EXPECT_EQ(site->status, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
  // A failed apply leaves the page changed.
  page->applyResult = E_FAIL;
  EXPECT_EQ(E_FAIL, p->Apply());
  EXPECT_EQ(S_OK, p->IsPageDirty());
  page->applyResult = S_OK;
  EXPECT_EQ(S_OK, p->Apply());
  EXPECT_EQ(S_FALSE, p->IsPageDirty());
  EXPECT_EQ(S_OK, p->Apply());
  EXPECT_EQ(page->log, (std::vector<std::string>{"apply", "apply"}));

  EXPECT_EQ(S_OK, p->Deactivate());
  EXPECT_EQ(S_OK, p->SetObjects(0, nullptr));
  EXPECT_EQ(S_OK, p->SetPageSite(nullptr));
}

TEST_F(BasePage, ReleasedWhileActiveTakesItsDialogAlong) {
  ASSERT_EQ(S_OK, Connect());
  ASSERT_EQ(S_OK, Activate());
  HWND dlg = page->Window();
  p.Reset();  // the last reference: the page goes
  EXPECT_FALSE(IsWindow(dlg));
  // The host's messages find no page behind the dialog any more.
  SendMessageW(host.hwnd, WM_USER, 0, 0);
}

// ---- the message-box seam ----

std::vector<std::wstring>& Boxes() {
  static std::vector<std::wstring> boxes;
  return boxes;
}
int RecordBox(const WCHAR* text, UINT type) {
  Boxes().push_back(std::wstring(text) + L"|" + std::to_wstring(type));
  return IDCANCEL;
}

TEST(MessageBoxSeam, EveryBoxGoesThroughTheHandlerWhileOneIsSet) {
  Boxes().clear();
  EXPECT_EQ(SetMessageBoxHandler(&RecordBox), nullptr);
  EXPECT_EQ(IDCANCEL, PageMessageBox(L"Can't read the register.\n"));
  EXPECT_EQ(IDCANCEL, PageMessageBox(L"second", MB_OK | MB_ICONERROR));
  EXPECT_EQ(SetMessageBoxHandler(nullptr), &RecordBox);
  EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"Can't read the register.\n|0",
                                                L"second|" + std::to_wstring(MB_ICONERROR)}));
}

}  // namespace
}  // namespace wt
