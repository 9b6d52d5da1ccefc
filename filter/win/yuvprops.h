// CYuvCodecProperties: the filter's property page (dialog 101). Every change of a control is
// sent to the filter at once through IYuvCodecSettings; the frame's Apply button is not used.
#pragma once

#include "page_rules.h"
#include "streams.h"
#include "tarvik_settings.h"

class CYuvCodecProperties : public CBasePropertyPage {
 public:
  // Made by the class factory (NewComObject); deleted by its last Release.
  explicit CYuvCodecProperties(LPUNKNOWN pUnkOuter);

 private:
  ~CYuvCodecProperties() override;

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  // The controls into the copy; records this page's window for the filter's notices.
  void ReadControls();

  ComPtr<IYuvCodecSettings> m_pSettings;
  BOOL m_bActive = FALSE;
  tarvik::PageCopy m_copy;
};
