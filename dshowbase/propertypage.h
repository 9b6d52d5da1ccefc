// CBasePropertyPage: IPropertyPage over a child dialog made from the module's resources.
// A page supplies the dialog and title resource ids and overrides the hooks; every message of
// its dialog reaches OnReceiveMessage.
#pragma once

#include <ocidl.h>

#include "combase.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown {
 public:
  // nDialogId: the DIALOG resource; nTitleId: the STRINGTABLE entry of the tab title.
  CBasePropertyPage(const WCHAR* pName, LPUNKNOWN pUnk, int nDialogId, int nTitleId);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPropertyPage
  STDMETHODIMP SetPageSite(IPropertyPageSite* pPageSite) override;
  STDMETHODIMP Activate(HWND hwndParent, LPCRECT pRect, BOOL bModal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* pPageInfo) override;
  STDMETHODIMP SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
  STDMETHODIMP Show(UINT nCmdShow) override;
  STDMETHODIMP Move(LPCRECT pRect) override;
  STDMETHODIMP IsPageDirty() override;
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR pszHelpDir) override;
  STDMETHODIMP TranslateAccelerator(MSG* pMsg) override;

  // Hooks of the page.
  virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  // Answers as a dialog procedure does: TRUE when handled. The base handles nothing.
  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

 protected:
  // Marks the page changed and tells the frame, which enables its Apply button.
  void SetDirty();

  HWND m_hwnd = nullptr;  // the page's dialog while active
  ComPtr<IPropertyPageSite> m_pPageSite;
  BOOL m_bDirty = FALSE;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // The dialog's size in pixels, measured on a hidden instance of it.
  SIZE DialogSize() const;

  const int m_nDialogId;
  const int m_nTitleId;
  bool m_bObjectSet = false;
};
