/*
 * Connects the two property pages to the capture filter and turns window messages into camera
 * reads and writes. CCameraPage obtains the property set and the shared camera state, lets the
 * feature rows handle their own controls and passes the remaining clicks to the page. On the
 * camera control page two flags say which trigger kind is chosen, and m_modes holds the entries
 * behind the mode list. Checking a trigger box just prepares the controls; Enable Trigger sends
 * the settings, and unchecking the box switches the trigger off.
 */
#include "camera_pages.h"

#include <commctrl.h>

#include <iterator>

#include "messages.h"
#include "page_controls.h"
#include "resource.h"
#include "text_number.h"

using campages::CameraDriver;
using campages::FeatureRowSet;
using campages::FormatDecimal;
using campages::RowStyle;
using campages::ShowPageMessage;

namespace {

// The pages keep references to these sets, so they live at file scope and outlast every page. The
// last argument says whether the white balance row belongs to the set.
const FeatureRowSet kCameraControlRowSet(campages::kCameraControlRows,
                                         std::size(campages::kCameraControlRows),
                                         RowStyle::kCameraControl, false);
const FeatureRowSet kVideoProcAmpRowSet(campages::kVideoProcAmpRows,
                                        std::size(campages::kVideoProcAmpRows),
                                        RowStyle::kVideoProcAmp, true);

}  // namespace

// ---- both pages ----

CCameraPage::CCameraPage(const WCHAR* pName, LPUNKNOWN pUnk, int dialogId, int titleId,
                         const FeatureRowSet& rows)
    : CBasePropertyPage(pName, pUnk, dialogId, titleId), m_rows(rows) {
  // Registers the common control classes; without them a dialog template that contains trackbars
  // cannot be created.
  InitCommonControls();
}

HRESULT CCameraPage::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return VFW_E_NEED_OWNER;
  // A second connect without a disconnect drops the earlier camera first. If the query below then
  // fails, m_pCamera stays null and OnReceiveMessage leaves everything to the base.
  OnDisconnect();
  HRESULT hr = pUnknown->QueryInterface(IID_IKsPropertySet, m_pPropertySet.PutVoid());
  if (FAILED(hr)) return hr;
  // The camera is known by the identity of its filter, which the property set keeps alive.
  ComPtr<IUnknown> identity;
  // COM returns the same IUnknown pointer for an object whichever interface is asked, so pages
  // connected through different interfaces of one filter get the same key. The pointer passed in
  // is the fallback.
  pUnknown->QueryInterface(IID_IUnknown, identity.PutVoid());
  m_pCamera = campages::CameraStateOf(identity ? identity.Get() : pUnknown);
  return hr;
}

HRESULT CCameraPage::OnDisconnect() {
  m_pPropertySet.Reset();
  m_pCamera.reset();
  return S_OK;
}

HRESULT CCameraPage::OnDeactivate() {
  // Stops the handling of commands; repaints and trackbars are still served until OnDisconnect
  // clears m_pCamera.
  m_bActive = false;
  return S_OK;
}

INT_PTR CCameraPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Messages can arrive before OnConnect has succeeded or after OnDisconnect, and Camera() would
  // then dereference null.
  if (!m_pCamera) return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
  CameraDriver driver = Driver();
  switch (uMsg) {
    case WM_NCPAINT:
      m_rows.ReadAllFeatures(hwnd, driver, Camera());
      break;
    case WM_HSCROLL:
      // Waits for the end of the drag, so the camera gets one write per release and not one per
      // position. lParam is null when the message comes from a window's own scroll bar and not
      // from a control.
      if (LOWORD(wParam) == TB_ENDTRACK && lParam)
        m_rows.OnTrackbarReleased(hwnd, driver, Camera(),
                                  GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
      break;
    case WM_COMMAND:
      // Notifications sent while the dialog is being created or after deactivation must neither
      // mark the page changed nor reach the camera.
      if (!m_bActive) break;
      m_bDirty = TRUE;
      if (HIWORD(wParam) == BN_CLICKED) {
        // The rows get the click first; false means that the id is none of their AUTO boxes, and
        // the page handles it.
        if (!m_rows.OnAutoClicked(hwnd, driver, Camera(), LOWORD(wParam)))
          OnClicked(LOWORD(wParam));
      } else if (HIWORD(wParam) == CBN_SELCHANGE) {
        OnSelectionChanged(LOWORD(wParam));
      }
      break;
    default:
      break;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

// ---- camera control page ----

namespace {

const int kTriggerControls[] = {
    IDC_TRIGGER_MODE,      IDC_EXTERNAL_TRIGGER, IDC_SOFTWARE_TRIGGER,  IDC_TOGGLE_SOFTWARE_TRIGGER,
    IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME,    IDC_EXPOSURE_INTERVAL, IDC_ENABLE_TRIGGER};

}  // namespace

CCameraControlPage::CCameraControlPage(LPUNKNOWN pUnk)
    : CCameraPage(L"Quor Camera Control Property Page", pUnk, IDD_CAMERA_CONTROL_PAGE,
                  IDS_CAMERA_CONTROL_TITLE, kCameraControlRowSet) {}

HRESULT CCameraControlPage::OnActivate() {
  m_bActive = true;
  m_bSoftwareTrigger = m_bExternalTrigger = false;
  CameraDriver driver = Driver();
  m_rows.ReadAllFeatures(m_hwnd, driver, Camera());
  // Has to come before InitTrigger, which reads the version back from the shared state to
  // interpret the trigger registers.
  Camera().SetVersion(campages::DetectCameraVersion(driver));
  InitTrigger();
  return S_OK;
}

void CCameraControlPage::OnClicked(int id) {
  CameraDriver driver = Driver();
  switch (id) {
    case IDC_EXTERNAL_TRIGGER:
    case IDC_SOFTWARE_TRIGGER:
      OnTriggerBoxClicked(id == IDC_EXTERNAL_TRIGGER);
      break;
    case IDC_TOGGLE_SOFTWARE_TRIGGER:
      campages::FireSoftwareTrigger(driver, Camera().Version());
      break;
    case IDC_CAMERA_DEFAULT:
      // The driver goes in twice, once as the register bus that takes the defaults and once as the
      // feature bus for reading the rows back.
      m_rows.ResetToDefaults(m_hwnd, driver, driver, Camera());
      break;
    case IDC_ENABLE_TRIGGER:
      EnableTrigger();
      break;
    default:
      break;
  }
}

// The flag of the other kind blocks the click: with m_bExternalTrigger set, a click on S/W brings
// kMsgExternalChecked and changes neither the flags nor the camera.
void CCameraControlPage::OnTriggerBoxClicked(bool external) {
  // While the other kind is selected the click is refused; the box keeps what the click made.
  if (external ? m_bSoftwareTrigger : m_bExternalTrigger) {
    ShowPageMessage(external ? campages::kMsgSoftwareChecked : campages::kMsgExternalChecked);
  } else if (external) {
    OnExternalClicked();
  } else {
    OnSoftwareClicked();
  }
}

void CCameraControlPage::OnSelectionChanged(int id) {
  if (id == IDC_TRIGGER_MODE) OnTriggerModeChanged();
}

void CCameraControlPage::Enable(std::initializer_list<int> ids, bool enabled) {
  for (int id : ids) campages::EnableControl(m_hwnd, id, enabled);
}

void CCameraControlPage::ShowModes(const std::vector<campages::TriggerModeEntry>& list,
                                   int selection) {
  std::vector<std::string> labels;
  // Labels go in list order, so a position in the control is also an index into list; SelectedMode
  // depends on that.
  for (const campages::TriggerModeEntry& entry : list) labels.push_back(entry.label);
  campages::FillList(m_hwnd, IDC_TRIGGER_MODE, labels, selection);
}

bool CCameraControlPage::SelectedMode(const std::vector<campages::TriggerModeEntry>& list,
                                      uint32_t* mode) const {
  const int selection = campages::ListSelection(m_hwnd, IDC_TRIGGER_MODE);
  // A negative selection means that nothing is selected. The position has a meaning just for the
  // list now shown, so callers pass that one; the size check stops an index past its end, such as
  // 2 in a software list of two entries. On false, mode is left as it was.
  if (selection < 0 || size_t(selection) >= list.size()) return false;
  *mode = list[size_t(selection)].mode;
  return true;
}

campages::TriggerTexts CCameraControlPage::TriggerTexts() const {
  return {campages::ControlText(m_hwnd, IDC_TRIGGER_PARAMETER),
          campages::ControlText(m_hwnd, IDC_EXPOSURE_TIME),
          campages::ControlText(m_hwnd, IDC_EXPOSURE_INTERVAL)};
}

void CCameraControlPage::InitTrigger() {
  // Everything off until the camera's registers say otherwise.
  m_modes = {};
  // Controls that no later step enables stay disabled, so the Show functions below name just what
  // their state needs.
  for (int id : kTriggerControls) campages::EnableControl(m_hwnd, id, false);
  CameraDriver driver = Driver();
  const campages::TriggerSetup setup = campages::ReadTriggerSetup(driver, Camera().Version());
  if (!setup.present) {
    m_bSoftwareTrigger = m_bExternalTrigger = false;
    return;
  }
  // The modes the camera offers.
  Enable({IDC_SOFTWARE_TRIGGER}, setup.softwareAvailable);
  // Stored before the switch, because ShowSoftwareTriggerOn and EnableTrigger take their entries
  // from m_modes and not from setup.
  m_modes = setup.lists;
  // The external list is the default content. ShowExternalTriggerOn relies on it and merely moves
  // the selection, while the software case may replace it.
  if (!m_modes.external.empty()) ShowModes(m_modes.external, 0);
  // The trigger as the camera has it now.
  switch (setup.kind) {
    case campages::TriggerKind::kOff:
      ShowTriggerOff();
      return;
    case campages::TriggerKind::kSoftware:
      ShowSoftwareTriggerOn(setup);
      return;
    case campages::TriggerKind::kExternal:
      // The controls must be filled first, because EnableTrigger takes the kind, the mode and the
      // texts from them.
      ShowExternalTriggerOn(setup);
      // The camera gets the trigger it has again, as the page shows it.
      EnableTrigger();
      return;
  }
}

void CCameraControlPage::ShowTriggerOff() {
  m_bSoftwareTrigger = m_bExternalTrigger = false;
  // Enable Trigger and the toggle button are left out, so both keep the disabled state InitTrigger
  // gave them: no kind is chosen yet.
  Enable({IDC_EXTERNAL_TRIGGER, IDC_SOFTWARE_TRIGGER, IDC_TRIGGER_MODE, IDC_TRIGGER_PARAMETER,
          IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL},
         true);
}

void CCameraControlPage::ShowSoftwareTriggerOn(const campages::TriggerSetup& setup) {
  m_bSoftwareTrigger = true;
  m_bExternalTrigger = false;
  // The External box and Enable Trigger stay disabled, as the trigger is already running;
  // unchecking S/W is the way out of this state.
  Enable({IDC_TOGGLE_SOFTWARE_TRIGGER, IDC_SOFTWARE_TRIGGER}, true);
  campages::SetControlChecked(m_hwnd, IDC_SOFTWARE_TRIGGER, true);
  if (setup.softwareListShown) ShowModes(m_modes.software, setup.selection);
  if (setup.parameterShown)
    campages::SetControlText(m_hwnd, IDC_TRIGGER_PARAMETER, FormatDecimal(setup.parameter));
}

void CCameraControlPage::ShowExternalTriggerOn(const campages::TriggerSetup& setup) {
  m_bExternalTrigger = true;
  m_bSoftwareTrigger = false;
  Enable({IDC_TRIGGER_MODE, IDC_EXTERNAL_TRIGGER, IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME,
          IDC_EXPOSURE_INTERVAL},
         true);
  Enable({IDC_SOFTWARE_TRIGGER}, false);
  campages::SetControlChecked(m_hwnd, IDC_EXTERNAL_TRIGGER, true);
  campages::SelectListEntry(m_hwnd, IDC_TRIGGER_MODE, setup.selection);
  // Without times to show, the two edits enabled above are disabled again and keep their text.
  if (setup.timesShown) {
    campages::SetControlText(m_hwnd, IDC_EXPOSURE_TIME, FormatDecimal(setup.exposure));
    campages::SetControlText(m_hwnd, IDC_EXPOSURE_INTERVAL, FormatDecimal(setup.interval));
  } else {
    Enable({IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL}, false);
  }
  campages::SetControlText(m_hwnd, IDC_TRIGGER_PARAMETER, FormatDecimal(setup.parameter));
}

void CCameraControlPage::OnExternalClicked() {
  if (campages::IsControlChecked(m_hwnd, IDC_EXTERNAL_TRIGGER)) {
    // Nothing is written to the camera in this branch. The other kind is locked out until External
    // is unchecked.
    Enable({IDC_TOGGLE_SOFTWARE_TRIGGER, IDC_SOFTWARE_TRIGGER}, false);
    Enable({IDC_EXTERNAL_TRIGGER, IDC_TRIGGER_MODE, IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME,
            IDC_EXPOSURE_INTERVAL, IDC_ENABLE_TRIGGER},
           true);
    // Refilled each time, since the control may still show the software list from an earlier
    // choice.
    if (!m_modes.external.empty()) ShowModes(m_modes.external, 0);
    m_bExternalTrigger = true;
    m_bSoftwareTrigger = false;
    // Needs m_bExternalTrigger set above, which tells it which list to use. It then narrows the
    // edits, all enabled a moment ago, to those the first mode uses.
    OnTriggerModeChanged();
    return;
  }
  Enable({IDC_ENABLE_TRIGGER, IDC_TOGGLE_SOFTWARE_TRIGGER}, false);
  Enable({IDC_SOFTWARE_TRIGGER, IDC_EXTERNAL_TRIGGER, IDC_TRIGGER_MODE, IDC_TRIGGER_PARAMETER,
          IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL},
         true);
  // Disabling the mode list did not clear its selection, so the mode that was running can still be
  // read here. With no mode selected, no register is written.
  uint32_t mode = 0;
  if (SelectedMode(m_modes.external, &mode)) {
    CameraDriver driver = Driver();
    campages::ExternalTriggerOff(driver, mode, TriggerTexts());
  }
  m_bExternalTrigger = false;
}

void CCameraControlPage::OnSoftwareClicked() {
  if (campages::IsControlChecked(m_hwnd, IDC_SOFTWARE_TRIGGER)) {
    Enable({IDC_TOGGLE_SOFTWARE_TRIGGER, IDC_EXTERNAL_TRIGGER, IDC_TRIGGER_PARAMETER,
            IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL},
           false);
    // The edits start disabled with the first entry selected; choosing another mode goes through
    // OnTriggerModeChanged, which sets them anew. The toggle button waits until EnableTrigger has
    // succeeded.
    Enable({IDC_SOFTWARE_TRIGGER, IDC_ENABLE_TRIGGER, IDC_TRIGGER_MODE}, true);
    if (!m_modes.software.empty()) ShowModes(m_modes.software, 0);
    m_bSoftwareTrigger = true;
    m_bExternalTrigger = false;
    return;
  }
  Enable({IDC_TOGGLE_SOFTWARE_TRIGGER, IDC_SOFTWARE_TRIGGER, IDC_EXTERNAL_TRIGGER, IDC_TRIGGER_MODE,
          IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL},
         true);
  Enable({IDC_ENABLE_TRIGGER}, false);
  CameraDriver driver = Driver();
  campages::SoftwareTriggerOff(driver);
  m_bSoftwareTrigger = false;
  // Takes back the enabling at the top of this branch, so it has to stay after it: with the
  // trigger off there is nothing to fire.
  Enable({IDC_TOGGLE_SOFTWARE_TRIGGER}, false);
}

void CCameraControlPage::OnTriggerModeChanged() {
  uint32_t mode = 0;
  campages::TriggerEdits edits;
  // The flags pick the list and the rules. With neither set, the selection is a mere preparation
  // and the edits stay as they are.
  if (m_bExternalTrigger) {
    if (!SelectedMode(m_modes.external, &mode)) return;
    edits = campages::TriggerModeEdits(campages::TriggerKind::kExternal, mode);
  } else if (m_bSoftwareTrigger) {
    if (!SelectedMode(m_modes.software, &mode)) return;
    edits = campages::TriggerModeEdits(campages::TriggerKind::kSoftware, mode);
  } else {
    return;
  }
  if (edits.caption) campages::SetControlText(m_hwnd, IDC_TRIGGER_PARAMETER_CAPTION, edits.caption);
  Enable({IDC_TRIGGER_PARAMETER}, edits.parameter);
  Enable({IDC_EXPOSURE_TIME}, edits.exposure);
  Enable({IDC_EXPOSURE_INTERVAL}, edits.interval);
}

void CCameraControlPage::EnableTrigger() {
  const bool external = campages::IsControlChecked(m_hwnd, IDC_EXTERNAL_TRIGGER);
  // The boxes decide here and not the flags, and External wins if both are checked. InitTrigger
  // depends on this when it calls in after checking the box.
  if (!external && !campages::IsControlChecked(m_hwnd, IDC_SOFTWARE_TRIGGER)) return;
  uint32_t mode = 0;
  if (!SelectedMode(external ? m_modes.external : m_modes.software, &mode)) return;
  CameraDriver driver = Driver();
  const campages::CameraVersion version = Camera().Version();
  // Null means success; otherwise this is the message to show. After a refusal the controls stay
  // enabled, so the user can correct the value and try again.
  const char* refused =
      external ? campages::EnableExternalTrigger(driver, version, mode, TriggerTexts())
               : campages::EnableSoftwareTrigger(
                     driver, version, mode, campages::ControlText(m_hwnd, IDC_TRIGGER_PARAMETER));
  if (refused) {
    ShowPageMessage(refused);
    return;
  }
  // The settings are locked while the trigger runs. Unchecking the box enables the mode list and
  // the edits again.
  Enable({IDC_TRIGGER_MODE, IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL,
          IDC_ENABLE_TRIGGER},
         false);
  if (external) {
    m_bExternalTrigger = true;
  } else {
    m_bSoftwareTrigger = true;
    Enable({IDC_TOGGLE_SOFTWARE_TRIGGER}, true);
  }
}

// ---- video proc amp page ----

CVideoProcAmpPage::CVideoProcAmpPage(LPUNKNOWN pUnk)
    : CCameraPage(L"Quor Video Proc Amp Property Page", pUnk, IDD_VIDEO_PROC_AMP_PAGE,
                  IDS_VIDEO_CONTROL_TITLE, kVideoProcAmpRowSet) {}

HRESULT CVideoProcAmpPage::OnActivate() {
  m_bActive = true;
  CameraDriver driver = Driver();
  m_rows.ReadAllFeatures(m_hwnd, driver, Camera());
  // Both texts are set anew on each activation, so earlier entries are lost, and the value shown
  // is not read from the camera.
  campages::SetControlText(m_hwnd, IDC_REGISTER_ADDRESS, "F0000400");
  campages::SetControlText(m_hwnd, IDC_REGISTER_VALUE, "00000000");
  return S_OK;
}

void CVideoProcAmpPage::OnClicked(int id) {
  CameraDriver driver = Driver();
  // The two register cases fill this and break to the common display at the end; the other cases
  // return and never reach it.
  campages::RegisterBoxResult result;
  switch (id) {
    case IDC_REGISTER_READ:
      result =
          campages::ReadRegisterBox(driver, campages::ControlText(m_hwnd, IDC_REGISTER_ADDRESS));
      break;
    case IDC_REGISTER_WRITE:
      result =
          campages::WriteRegisterBox(driver, campages::ControlText(m_hwnd, IDC_REGISTER_ADDRESS),
                                     campages::ControlText(m_hwnd, IDC_REGISTER_VALUE));
      break;
    case IDC_VIDEO_DEFAULT:
      m_rows.ResetToDefaults(m_hwnd, driver, driver, Camera());
      return;
    case IDC_WB_ONE_PUSH:
      m_rows.OnOnePush(m_hwnd, driver, Camera());
      return;
    default:
      return;
  }
  // Without a value text the edit keeps what the user typed.
  if (result.valueText) campages::SetControlText(m_hwnd, IDC_REGISTER_VALUE, *result.valueText);
  ShowPageMessage(result.message);
}
