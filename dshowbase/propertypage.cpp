/*
 * Hosts one dialog template as a COM property page bound to a single object. The host hands over
 * the object with SetObjects and then calls Activate, which creates the dialog; DialogProc finds
 * the page through the pointer stored in the window and passes messages to OnReceiveMessage.
 * SetDirty marks edits and tells the site, and Apply has OnApplyChanges write them back. Activate
 * and Apply need an object, Apply also a site, and Show, Move and Deactivate need the window;
 * without them they return E_UNEXPECTED.
 */
#include "propertypage.h"

#include <cwchar>

#include "factory.h"

namespace {

// The module whose resources hold the page's dialog and title: the one that attached itself.
HINSTANCE ResourceInstance() { return DShowModuleInstance(); }

// The procedure of the hidden copy made only to measure the dialog: it handles nothing.
INT_PTR CALLBACK MeasureProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

CBasePropertyPage::CBasePropertyPage(const WCHAR* pName, LPUNKNOWN pUnk, int nDialogId,
                                     int nTitleId)
    : CUnknown(pName, pUnk), m_nDialogId(nDialogId), m_nTitleId(nTitleId) {}

CBasePropertyPage::~CBasePropertyPage() {
  // A host that let go without deactivating: the dialog must not call into a dead object.
  if (m_hwnd) {
    // DestroyWindow still sends messages; with the pointer cleared, DialogProc answers them
    // without touching the page, whose derived part is already destroyed.
    SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
    DestroyWindow(m_hwnd);
  }
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* pPageSite) {
  if (pPageSite) {
    // A second site is refused until the first has been cleared with null.
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = ComPtr<IPropertyPageSite>(pPageSite);
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite.Reset();
  }
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT pRect, BOOL) {
  if (!pRect) return E_POINTER;
  if (!m_bObjectSet || m_hwnd) return E_UNEXPECTED;
  HWND hwnd = CreateDialogParamW(ResourceInstance(), MAKEINTRESOURCEW(m_nDialogId), hwndParent,
                                 &CBasePropertyPage::DialogProc, reinterpret_cast<LPARAM>(this));
  // DialogProc has already stored the window during WM_INITDIALOG; this assignment also puts
  // m_hwnd back to null if creation failed after that.
  m_hwnd = hwnd;
  if (!hwnd) return E_OUTOFMEMORY;
  // Runs before the dialog is placed and shown, so what the hook changes is in place when the page
  // appears.
  OnActivate();
  Move(pRect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  OnDeactivate();
  HWND hwnd = m_hwnd;
  DestroyWindow(hwnd);
  // Cleared last, since messages sent by DestroyWindow still reach OnReceiveMessage, which may use
  // m_hwnd.
  m_hwnd = nullptr;
  return S_OK;
}

SIZE CBasePropertyPage::DialogSize() const {
  SIZE size = {0, 0};
  // MeasureProc instead of DialogProc keeps this copy from overwriting m_hwnd and from reaching
  // the derived page.
  HWND hwnd = CreateDialogParamW(ResourceInstance(), MAKEINTRESOURCEW(m_nDialogId),
                                 GetDesktopWindow(), &MeasureProc, 0);
  if (hwnd) {
    RECT rc;
    if (GetWindowRect(hwnd, &rc)) {
      size.cx = rc.right - rc.left;
      size.cy = rc.bottom - rc.top;
    }
    DestroyWindow(hwnd);
  }
  return size;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* pPageInfo) {
  if (!pPageInfo) return E_POINTER;
  WCHAR szTitle[256];
  int cch = LoadStringW(ResourceInstance(), static_cast<UINT>(m_nTitleId), szTitle, 256);
  if (cch <= 0) {
    szTitle[0] = L'\0';
    cch = 0;
  }
  // The caller frees the title. Five characters need (5 + 1) * 2 = 12 bytes with the terminator.
  auto* pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((cch + 1) * sizeof(WCHAR)));
  if (!pszTitle) return E_OUTOFMEMORY;
  wmemcpy(pszTitle, szTitle, cch + 1);

  pPageInfo->cb = sizeof(PROPPAGEINFO);
  pPageInfo->pszTitle = pszTitle;
  pPageInfo->size = DialogSize();
  pPageInfo->pszDocString = nullptr;
  pPageInfo->pszHelpFile = nullptr;
  pPageInfo->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, IUnknown** ppUnk) {
  if (cObjects == 0) {
    if (!m_bObjectSet) return S_OK;
    // Cleared before the hook, so the page counts as disconnected even if OnDisconnect fails.
    m_bObjectSet = false;
    return OnDisconnect();
  }
  if (cObjects != 1) return E_UNEXPECTED;
  if (!ppUnk || !ppUnk[0]) return E_POINTER;
  if (m_bObjectSet) return E_UNEXPECTED;
  HRESULT hr = OnConnect(ppUnk[0]);
  if (SUCCEEDED(hr)) m_bObjectSet = true;
  return hr;
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow) {
  if (!m_hwnd) return E_UNEXPECTED;
  if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE) {
    return E_INVALIDARG;
  }
  ShowWindow(m_hwnd, static_cast<int>(nCmdShow));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT pRect) {
  if (!pRect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  MoveWindow(m_hwnd, pRect->left, pRect->top, pRect->right - pRect->left,
             pRect->bottom - pRect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  // Cleared first, so that a SetDirty call made while applying survives; a failure sets the flag
  // again and Apply can be retried.
  m_bDirty = FALSE;
  HRESULT hr = OnApplyChanges();
  if (FAILED(hr)) m_bDirty = TRUE;
  return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG*) { return E_NOTIMPL; }

void CBasePropertyPage::SetDirty() {
  m_bDirty = TRUE;
  if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    // lParam is the page pointer that Activate passed to CreateDialogParamW.
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    // The page learns its window here, so OnReceiveMessage may use it from the first message.
    reinterpret_cast<CBasePropertyPage*>(lParam)->m_hwnd = hwnd;
  }
  auto* pPage = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages before WM_INITDIALOG (the font, the frame's creation) have no page yet.
  if (!pPage) return FALSE;
  return pPage->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
