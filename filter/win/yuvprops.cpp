#include "yuvprops.h"

#include <commctrl.h>

#include <utility>

#include "page_notice.h"
#include "resource.h"

namespace {

// The dialog's controls as the page's rules see them.
class DialogControls final : public tarvik::PageControls {
 public:
  explicit DialogControls(HWND hwnd) : m_hwnd(hwnd) {}

  bool IsChecked(int id) const override { return IsDlgButtonChecked(m_hwnd, id) == BST_CHECKED; }
  int32_t Position(int trackbar) const override {
    return static_cast<int32_t>(SendDlgItemMessageW(m_hwnd, trackbar, TBM_GETPOS, 0, 0));
  }
  void CheckRadio(const tarvik::RadioGroup& group, int id) override {
    for (int i = group.first; i <= group.last; ++i) {
      CheckDlgButton(m_hwnd, i, i == id ? BST_CHECKED : BST_UNCHECKED);
    }
  }
  void Check(int id, bool checked) override {
    CheckDlgButton(m_hwnd, id, checked ? BST_CHECKED : BST_UNCHECKED);
  }
  // InitGainSlider: the range without redraw, one tick at 1, tick frequency 1, then the
  // position with redraw and the label.
  void InitGainSlider(int trackbar, int label, int32_t value) override {
    SendDlgItemMessageW(m_hwnd, trackbar, TBM_SETRANGE, FALSE, MAKELPARAM(0, tarvik::kGainMax));
    SendDlgItemMessageW(m_hwnd, trackbar, TBM_SETTIC, 1, 1);
    SendDlgItemMessageW(m_hwnd, trackbar, TBM_SETTICFREQ, 1, 1);
    SetPosition(trackbar, value);
    SetLabel(label, value);
  }
  void SetPosition(int trackbar, int32_t value) override {
    SendDlgItemMessageW(m_hwnd, trackbar, TBM_SETPOS, TRUE, value);
  }
  void SetLabel(int label, int32_t value) override {
    SetDlgItemTextA(m_hwnd, label, tarvik::GainLabel(value).c_str());
  }
  void Enable(int id, bool enabled) override {
    EnableWindow(GetDlgItem(m_hwnd, id), enabled ? TRUE : FALSE);
  }

 private:
  HWND m_hwnd;
};

}  // namespace

CYuvCodecProperties::CYuvCodecProperties(LPUNKNOWN pUnkOuter)
    : CBasePropertyPage(nullptr, pUnkOuter, IDD_YUVCODEC_PAGE, IDS_PAGE_TITLE) {
  // The page registers no client window: its notices come through the page window.
  m_copy.nNotifyTag = 0;
  m_copy.hNotifyWnd = nullptr;
  InitCommonControls();
}

CYuvCodecProperties::~CYuvCodecProperties() {
  // Released without SetObjects(0, ...) or Deactivate: let nothing point at us any more.
  if (m_hwnd) tarvik::ModulePageNotices().ClosePage(m_hwnd);
}

HRESULT CYuvCodecProperties::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  ComPtr<IYuvCodecSettings> pSettings;
  if (FAILED(pUnknown->QueryInterface(IID_IYuvCodecSettings, pSettings.PutVoid()))) {
    return E_NOINTERFACE;
  }
  if (!pSettings) return E_FAIL;
  m_pSettings = std::move(pSettings);

  CodecSettings settings = {};
  INT32 nDataBits = 0;
  if (SUCCEEDED(m_pSettings->GetSettings(&nDataBits, &settings))) {
    m_copy = tarvik::FromClient(nDataBits, settings, m_copy.nNotifyTag, m_copy.hNotifyWnd);
  }
  m_bActive = FALSE;
  return S_OK;
}

HRESULT CYuvCodecProperties::OnDisconnect() {
  if (!m_pSettings) return E_UNEXPECTED;
  m_pSettings.Reset();
  return S_OK;
}

HRESULT CYuvCodecProperties::OnActivate() {
  DialogControls controls(m_hwnd);
  tarvik::ShowCopy(m_copy, controls);
  m_bActive = TRUE;
  return S_OK;
}

HRESULT CYuvCodecProperties::OnDeactivate() {
  m_bActive = FALSE;
  ReadControls();
  return S_OK;
}

void CYuvCodecProperties::ReadControls() {
  // Without the dialog there are no controls to read: the copy stays as it is.
  if (!m_hwnd) return;
  tarvik::ReadControls(DialogControls(m_hwnd), m_copy);
  tarvik::ModulePageNotices().OpenPage(m_hwnd);
}

HRESULT CYuvCodecProperties::OnApplyChanges() {
  ReadControls();
  if (!m_pSettings) return E_POINTER;
  {
    tarvik::CallingPage calling(m_hwnd);
    m_pSettings->SetSettings(m_copy.nDataBits, m_copy.bConvert, m_copy.nPattern, m_copy.bOnePush,
                             m_copy.nAlgorithm, m_copy.nRGain, m_copy.nGGain, m_copy.nBGain,
                             m_copy.nNotifyTag, static_cast<HWND>(m_copy.hNotifyWnd));
  }
  if (m_copy.bOnePush) EnableWindow(GetDlgItem(m_hwnd, IDC_ONEPUSH), FALSE);
  return S_OK;
}

INT_PTR CYuvCodecProperties::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_DESTROY:
      // Notices for a closed page would go to a dead window (or a stranger reusing it).
      tarvik::ModulePageNotices().ClosePage(hwnd);
      return TRUE;
    case WM_COMMAND:
      if (!m_bActive) return TRUE;
      switch (tarvik::CommandOf(LOWORD(wParam))) {
        case tarvik::CommandAction::kApply:
          OnApplyChanges();
          break;
        case tarvik::CommandAction::kOnePush:
          m_copy.bOnePush = 1;
          OnApplyChanges();
          break;
        case tarvik::CommandAction::kNone:
          break;
      }
      return TRUE;
    case WM_HSCROLL: {
      if (!m_bActive) return TRUE;
      DialogControls controls(hwnd);
      int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (tarvik::TakeSlider(id, m_copy, controls)) OnApplyChanges();
      return TRUE;
    }
    case WM_ONEPUSH_RESULT: {
      if (!m_bActive) return TRUE;
      // Only our own notice buffer is read; any other wParam is a stranger's message.
      int32_t gains[3];
      if (!tarvik::ModulePageNotices().Read(hwnd, wParam, gains)) return TRUE;
      DialogControls controls(hwnd);
      tarvik::TakeNotice(gains, m_copy, controls);
      return TRUE;
    }
    default:
      return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
  }
}
