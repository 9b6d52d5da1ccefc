// The two property pages of the camera's capture filter: camera control (lens, pan-tilt and
// trigger, dialog 3000) and video proc amp (image features, white balance and the register
// box, dialog 3001). Both write every change to the camera at once; Apply does nothing.
#pragma once

#include <string>

#include "camera_driver.h"
#include "feature_row_page.h"
#include "streams.h"
#include "trigger.h"

// What both pages do alike: hold the filter's driver property set, know whether they are
// active, and read and write their dialog's controls.
class CCameraPage : public CBasePropertyPage {
 protected:
  CCameraPage(const WCHAR* pName, LPUNKNOWN pUnk, int nDialogId, int nTitleId,
              const campages::FeatureRowSet& rows);

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override { return S_FALSE; }
  // Repaints re-read the rows; a released trackbar is applied; every command while active
  // marks the page changed (the flag only, the frame is not told). Returns what the base does.
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  // A click while active on a control that is not an AUTO box.
  virtual void OnClicked(int id) = 0;
  virtual void OnSelectionChanged(int) {}

  campages::CameraDriver Driver() const { return campages::CameraDriver(m_pPropertySet.Get()); }
  void Enable(int id, bool bEnabled) const;
  void Check(int id) const;
  bool IsChecked(int id) const;
  std::string Text(int id) const;  // at most 127 characters
  void SetText(int id, const std::string& text) const;

  const campages::FeatureRowSet& m_rows;
  bool m_bActive = false;

 private:
  ComPtr<IKsPropertySet> m_pPropertySet;
};

class CCameraControlPage : public CCameraPage {
 public:
  explicit CCameraControlPage(LPUNKNOWN pUnk);

 private:
  HRESULT OnActivate() override;
  void OnClicked(int id) override;
  void OnSelectionChanged(int id) override;

  void InitTrigger();
  // A click on External (or else S/W).
  void OnTriggerBoxClicked(bool bExternal);
  void OnExternalClicked();
  void OnSoftwareClicked();
  void OnTriggerModeChanged();
  void EnableTrigger();

  // 3053 shows the list with this entry selected.
  void ShowModes(const std::vector<campages::TriggerModeEntry>& list, int nSelection) const;
  // The mode of the list's entry that 3053 selects; false when it selects none of the list.
  bool SelectedMode(const std::vector<campages::TriggerModeEntry>& list, uint32_t* pMode) const;
  campages::TriggerTexts TriggerTexts() const;

  bool m_bSoftwareTrigger = false;
  bool m_bExternalTrigger = false;
  bool m_bMode15 = false;
  campages::TriggerModeLists m_modes;
};

class CVideoProcAmpPage : public CCameraPage {
 public:
  explicit CVideoProcAmpPage(LPUNKNOWN pUnk);

 private:
  HRESULT OnActivate() override;
  void OnClicked(int id) override;
};
