// The two property pages of the camera's capture filter: camera control (lens, pan-tilt and
// trigger, dialog 3000) and video proc amp (image features, white balance and the register
// box, dialog 3001). Both write every change to the camera at once; Apply does nothing.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "camera_driver.h"
#include "camera_state.h"
#include "feature_row_page.h"
#include "streams.h"
#include "trigger.h"

// What both pages do alike: hold the filter's driver property set and the state they share
// with the camera's other pages, and know whether they are active.
class CCameraPage : public CBasePropertyPage {
 protected:
  CCameraPage(const WCHAR* pName, LPUNKNOWN pUnk, int dialogId, int titleId,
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
  // Connected pages only.
  campages::CameraState& Camera() { return *m_pCamera; }

  const campages::FeatureRowSet& m_rows;
  bool m_bActive = false;

 private:
  ComPtr<IKsPropertySet> m_pPropertySet;
  std::shared_ptr<campages::CameraState> m_pCamera;
};

class CCameraControlPage : public CCameraPage {
 public:
  explicit CCameraControlPage(LPUNKNOWN pUnk);

 private:
  HRESULT OnActivate() override;
  void OnClicked(int id) override;
  void OnSelectionChanged(int id) override;

  // The trigger group as the camera's registers leave it, in one of the states below.
  void InitTrigger();
  void ShowTriggerOff();
  void ShowSoftwareTriggerOn(const campages::TriggerSetup& setup);
  void ShowExternalTriggerOn(const campages::TriggerSetup& setup);
  // A click on External (or else S/W).
  void OnTriggerBoxClicked(bool external);
  void OnExternalClicked();
  void OnSoftwareClicked();
  void OnTriggerModeChanged();
  void EnableTrigger();

  void Enable(std::initializer_list<int> ids, bool enabled);
  // The trigger mode list shows this list with this entry selected.
  void ShowModes(const std::vector<campages::TriggerModeEntry>& list, int selection);
  // The mode of the list's entry that the trigger mode list selects; false when it selects
  // none of the list.
  bool SelectedMode(const std::vector<campages::TriggerModeEntry>& list, uint32_t* mode) const;
  campages::TriggerTexts TriggerTexts() const;

  bool m_bSoftwareTrigger = false;
  bool m_bExternalTrigger = false;
  campages::TriggerModeLists m_modes;
};

class CVideoProcAmpPage : public CCameraPage {
 public:
  explicit CVideoProcAmpPage(LPUNKNOWN pUnk);

 private:
  HRESULT OnActivate() override;
  void OnClicked(int id) override;
};
