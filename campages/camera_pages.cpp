/*
 * Runs the two camera property pages: the dialog messages come in, and feature, trigger and
 * register requests go out through a CameraDriver made for each action. The shared base page
 * routes sliders and automatic boxes to the row set and hands the remaining clicks and selections
 * to the derived page. On the camera control page the trigger controls follow a small state
 * machine: ticking a box prepares the controls, EnableTrigger sends the setup and locks them, and
 * unticking turns the trigger off and unlocks them. The two trigger flags, the mode lists and the
 * combo box contents have to stay in step, since a selection is turned into a mode by its index
 * alone. The video page adds direct register reading and writing.
 */
#include "camera_pages.h"

#include <commctrl.h>

#include <iterator>

#include "camera_pages_resource.h"
#include "messages.h"
#include "text_number.h"

using campages::CameraDriver;
using campages::FeatureRowSet;
using campages::ModuleCameraVersion;
using campages::RowStyle;
using campages::ShowPageMessage;

namespace {

const FeatureRowSet kCameraControlRowSet(campages::kCameraControlRows,
                                         std::size(campages::kCameraControlRows),
                                         RowStyle::kCameraControl, false);
const FeatureRowSet kVideoProcAmpRowSet(campages::kVideoProcAmpRows,
                                        std::size(campages::kVideoProcAmpRows),
                                        RowStyle::kVideoProcAmp, true);

}  // namespace

// ---- both pages ----

CCameraPage::CCameraPage(const WCHAR* pName, LPUNKNOWN pUnk, int nDialogId, int nTitleId,
                         const FeatureRowSet& rows)
    : CBasePropertyPage(pName, pUnk, nDialogId, nTitleId), m_rows(rows) {
  // The common control classes have to be registered before the dialog is created, because a
  // dialog template that names an unregistered class fails to open.
  InitCommonControls();
}

HRESULT CCameraPage::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return VFW_E_NEED_OWNER;
  // The old interface is dropped before the query, so a failed connection cannot leave the page
  // talking to the previous filter.
  m_pPropertySet.Reset();
  return pUnknown->QueryInterface(IID_IKsPropertySet, m_pPropertySet.PutVoid());
}

HRESULT CCameraPage::OnDisconnect() {
  m_pPropertySet.Reset();
  return S_OK;
}

HRESULT CCameraPage::OnDeactivate() {
  m_bActive = false;
  return S_OK;
}

// Every message still goes on to the base class after the page has acted on it, so no case here
// returns early.
INT_PTR CCameraPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_NCPAINT: {
      // Repainting the frame of the page also reads the rows again, so the controls catch up with
      // values changed elsewhere.
      CameraDriver driver = Driver();
      m_rows.ReadAllFeatures(hwnd, driver);
      break;
    }
    case WM_HSCROLL:
      // Only the end of a slider movement is acted on, so a drag does not write every position it
      // passes to the camera. lParam is zero when the message comes from a window's own scroll bar
      // and not from a control.
      if (LOWORD(wParam) == TB_ENDTRACK && lParam) {
        CameraDriver driver = Driver();
        m_rows.OnTrackbarReleased(hwnd, driver, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
      }
      break;
    case WM_COMMAND:
      // Commands count only between OnActivate and OnDeactivate; outside that span they neither
      // mark the page dirty nor reach the camera.
      if (!m_bActive) break;
      m_bDirty = TRUE;
      if (HIWORD(wParam) == BN_CLICKED) {
        CameraDriver driver = Driver();
        // The row set is asked first whether the click belongs to one of its automatic boxes. Only
        // a click it does not claim goes to the derived page.
        if (!m_rows.OnAutoClicked(hwnd, driver, LOWORD(wParam))) OnClicked(LOWORD(wParam));
      } else if (HIWORD(wParam) == CBN_SELCHANGE) {
        OnSelectionChanged(LOWORD(wParam));
      }
      break;
    default:
      break;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CCameraPage::Enable(int id, bool bEnabled) const {
  EnableWindow(GetDlgItem(m_hwnd, id), bEnabled ? TRUE : FALSE);
}

void CCameraPage::Check(int id) const { CheckDlgButton(m_hwnd, id, BST_CHECKED); }

bool CCameraPage::IsChecked(int id) const { return IsDlgButtonChecked(m_hwnd, id) == BST_CHECKED; }

std::string CCameraPage::Text(int id) const {
  // The buffer includes the terminator, so text beyond 127 characters is cut. It starts empty, so
  // a control that cannot be read gives an empty string.
  char text[128] = "";
  GetDlgItemTextA(m_hwnd, id, text, int(sizeof text));
  return text;
}

void CCameraPage::SetText(int id, const std::string& text) const {
  SetDlgItemTextA(m_hwnd, id, text.c_str());
}

// ---- camera control page ----

namespace {

// InitTrigger disables all of these before it enables the ones that suit the camera's state, so a
// control left out of this list would keep its earlier state.
const int kTriggerControls[] = {
    IDC_TRIGGER_MODE,      IDC_EXTERNAL_TRIGGER, IDC_SOFTWARE_TRIGGER,  IDC_TOGGLE_SOFTWARE_TRIGGER,
    IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME,    IDC_EXPOSURE_INTERVAL, IDC_ENABLE_TRIGGER};

}  // namespace

CCameraControlPage::CCameraControlPage(LPUNKNOWN pUnk)
    : CCameraPage(L"Quor Camera Control Property Page", pUnk, IDD_CAMERA_CONTROL_PAGE,
                  IDS_CAMERA_CONTROL_TITLE, kCameraControlRowSet) {}

// The order matters: InitTrigger hands the detected version to the trigger code, so detection has
// to come before it. The version lives outside the page object and is used again when a trigger is
// fired or enabled.
HRESULT CCameraControlPage::OnActivate() {
  m_bActive = true;
  m_bSoftwareTrigger = m_bExternalTrigger = false;
  CameraDriver driver = Driver();
  m_rows.ReadAllFeatures(m_hwnd, driver);
  ModuleCameraVersion() = campages::DetectCameraVersion(driver);
  InitTrigger();
  return S_OK;
}

void CCameraControlPage::OnClicked(int id) {
  switch (id) {
    case IDC_EXTERNAL_TRIGGER:
    case IDC_SOFTWARE_TRIGGER:
      OnTriggerBoxClicked(id == IDC_EXTERNAL_TRIGGER);
      break;
    case IDC_TOGGLE_SOFTWARE_TRIGGER: {
      CameraDriver driver = Driver();
      campages::FireSoftwareTrigger(driver, ModuleCameraVersion());
      break;
    }
    case IDC_CAMERA_DEFAULT: {
      CameraDriver driver = Driver();
      m_rows.ResetToDefaults(m_hwnd, driver, driver);
      break;
    }
    case IDC_ENABLE_TRIGGER:
      EnableTrigger();
      break;
    default:
      break;
  }
}

void CCameraControlPage::OnTriggerBoxClicked(bool bExternal) {
  // While the other kind is selected the click is refused; the box keeps what the click made.
  if (bExternal ? m_bSoftwareTrigger : m_bExternalTrigger) {
    ShowPageMessage(bExternal ? campages::kMsgSoftwareChecked : campages::kMsgExternalChecked);
  } else if (bExternal) {
    OnExternalClicked();
  } else {
    OnSoftwareClicked();
  }
}

void CCameraControlPage::OnSelectionChanged(int id) {
  if (id == IDC_TRIGGER_MODE) OnTriggerModeChanged();
}

// Adds the labels in list order, so a position in the combo box is also an index into the list.
// SelectedMode depends on this, and a box that sorted its entries would yield the wrong modes.
void CCameraControlPage::ShowModes(const std::vector<campages::TriggerModeEntry>& list,
                                   int nSelection) const {
  HWND combo = GetDlgItem(m_hwnd, IDC_TRIGGER_MODE);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const campages::TriggerModeEntry& entry : list)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.label.c_str()));
  SendMessageW(combo, CB_SETCURSEL, WPARAM(nSelection), 0);
}

// The list passed in must be the one ShowModes last put into the box. With no selection the box
// answers CB_ERR, which is -1, and the result is false. An index past the end is refused too:
// selection 4 against a list of two entries gives false and leaves *pMode alone.
bool CCameraControlPage::SelectedMode(const std::vector<campages::TriggerModeEntry>& list,
                                      uint32_t* pMode) const {
  const LRESULT selection = SendDlgItemMessageW(m_hwnd, IDC_TRIGGER_MODE, CB_GETCURSEL, 0, 0);
  if (selection < 0 || size_t(selection) >= list.size()) return false;
  *pMode = list[size_t(selection)].nMode;
  return true;
}

campages::TriggerTexts CCameraControlPage::TriggerTexts() const {
  return {Text(IDC_TRIGGER_PARAMETER), Text(IDC_EXPOSURE_TIME), Text(IDC_EXPOSURE_INTERVAL)};
}

// Rebuilds the trigger controls from what the camera reports. Everything is disabled and the lists
// are emptied first, so a camera without a trigger leaves no control usable and no mode to select.
void CCameraControlPage::InitTrigger() {
  m_bMode15 = false;
  m_modes = {};
  for (int id : kTriggerControls) Enable(id, false);
  CameraDriver driver = Driver();
  const campages::TriggerSetup setup = campages::ReadTriggerSetup(driver, ModuleCameraVersion());
  if (!setup.bPresent) {
    m_bSoftwareTrigger = m_bExternalTrigger = false;
    return;
  }
  Enable(IDC_SOFTWARE_TRIGGER, setup.bSoftwareAvailable);
  m_modes = setup.lists;
  m_bMode15 = m_modes.bMode15;
  // The external list is the starting content. The software case below may replace it, while the
  // external case only moves the selection within it.
  if (!m_modes.external.empty()) ShowModes(m_modes.external, 0);

  switch (setup.kind) {
    case campages::TriggerKind::kOff:
      m_bSoftwareTrigger = m_bExternalTrigger = false;
      for (int id : {IDC_EXTERNAL_TRIGGER, IDC_SOFTWARE_TRIGGER, IDC_TRIGGER_MODE,
                     IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL})
        Enable(id, true);
      return;
    case campages::TriggerKind::kSoftware:
      m_bSoftwareTrigger = true;
      m_bExternalTrigger = false;
      Enable(IDC_TOGGLE_SOFTWARE_TRIGGER, true);
      // The box is enabled here whatever bSoftwareAvailable said above, since unticking it is how
      // a running software trigger is turned off.
      Enable(IDC_SOFTWARE_TRIGGER, true);
      Check(IDC_SOFTWARE_TRIGGER);
      if (setup.bSoftwareListShown) ShowModes(m_modes.software, setup.nSelection);
      if (setup.bParameterShown)
        SetText(IDC_TRIGGER_PARAMETER, campages::FormatDecimal(setup.nParameter));
      return;
    case campages::TriggerKind::kExternal:
      m_bExternalTrigger = true;
      m_bSoftwareTrigger = false;
      for (int id : {IDC_TRIGGER_MODE, IDC_EXTERNAL_TRIGGER, IDC_TRIGGER_PARAMETER,
                     IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL})
        Enable(id, true);
      Enable(IDC_SOFTWARE_TRIGGER, false);
      Check(IDC_EXTERNAL_TRIGGER);
      SendDlgItemMessageW(m_hwnd, IDC_TRIGGER_MODE, CB_SETCURSEL, WPARAM(setup.nSelection), 0);
      if (setup.bTimesShown) {
        SetText(IDC_EXPOSURE_TIME, campages::FormatDecimal(setup.nExposure));
        SetText(IDC_EXPOSURE_INTERVAL, campages::FormatDecimal(setup.nInterval));
      } else {
        // This takes back the enabling done a few lines up, as there are no times to show for this
        // setup.
        Enable(IDC_EXPOSURE_TIME, false);
        Enable(IDC_EXPOSURE_INTERVAL, false);
      }
      SetText(IDC_TRIGGER_PARAMETER, campages::FormatDecimal(setup.nParameter));
      // EnableTrigger reads the tick, the selection and the texts back from the controls, so it
      // can run only after all of them are filled in. It sends the setup to the camera again and
      // then locks the fields.
      EnableTrigger();
      return;
  }
}

// Ticking the box only prepares the controls, and the setup reaches the camera when EnableTrigger
// runs. Unticking it acts on the camera at once.
void CCameraControlPage::OnExternalClicked() {
  if (IsChecked(IDC_EXTERNAL_TRIGGER)) {
    Enable(IDC_TOGGLE_SOFTWARE_TRIGGER, false);
    Enable(IDC_SOFTWARE_TRIGGER, false);
    for (int id : {IDC_EXTERNAL_TRIGGER, IDC_TRIGGER_MODE, IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME,
                   IDC_EXPOSURE_INTERVAL, IDC_ENABLE_TRIGGER})
      Enable(id, true);
    if (!m_modes.external.empty()) ShowModes(m_modes.external, 0);
    m_bExternalTrigger = true;
    m_bSoftwareTrigger = false;
    // Setting the selection from code raises no CBN_SELCHANGE, so the handler is called directly
    // to fit the fields to the first mode. The flags must be set before this, because the handler
    // uses them to choose the list.
    OnTriggerModeChanged();
    return;
  }
  Enable(IDC_ENABLE_TRIGGER, false);
  Enable(IDC_TOGGLE_SOFTWARE_TRIGGER, false);
  for (int id : {IDC_SOFTWARE_TRIGGER, IDC_EXTERNAL_TRIGGER, IDC_TRIGGER_MODE,
                 IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL})
    Enable(id, true);
  uint32_t mode = 0;
  if (SelectedMode(m_modes.external, &mode)) {
    CameraDriver driver = Driver();
    campages::ExternalTriggerOff(driver, mode, TriggerTexts());
  }
  m_bExternalTrigger = false;
}

// As with the external box, ticking only prepares the controls. The fire button stays disabled
// until EnableTrigger has been accepted, and unticking turns the trigger off at once.
void CCameraControlPage::OnSoftwareClicked() {
  if (IsChecked(IDC_SOFTWARE_TRIGGER)) {
    for (int id : {IDC_TOGGLE_SOFTWARE_TRIGGER, IDC_EXTERNAL_TRIGGER, IDC_TRIGGER_PARAMETER,
                   IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL})
      Enable(id, false);
    for (int id : {IDC_SOFTWARE_TRIGGER, IDC_ENABLE_TRIGGER, IDC_TRIGGER_MODE}) Enable(id, true);
    if (!m_modes.software.empty()) ShowModes(m_modes.software, 0);
    m_bSoftwareTrigger = true;
    m_bExternalTrigger = false;
    return;
  }
  for (int id : {IDC_TOGGLE_SOFTWARE_TRIGGER, IDC_SOFTWARE_TRIGGER, IDC_EXTERNAL_TRIGGER,
                 IDC_TRIGGER_MODE, IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL})
    Enable(id, true);
  Enable(IDC_ENABLE_TRIGGER, false);
  CameraDriver driver = Driver();
  campages::SoftwareTriggerOff(driver);
  m_bSoftwareTrigger = false;
  // The loop above enabled this button together with the rest; it ends up disabled because the
  // trigger is now off.
  Enable(IDC_TOGGLE_SOFTWARE_TRIGGER, false);
}

// Fits the caption and the three fields to the selected mode, without any access to the camera.
// The flags tell which list the box is showing; with neither set, nothing changes.
void CCameraControlPage::OnTriggerModeChanged() {
  uint32_t mode = 0;
  campages::TriggerEdits edits;
  if (m_bExternalTrigger) {
    if (!SelectedMode(m_modes.external, &mode)) return;
    edits = campages::TriggerModeEdits(campages::TriggerKind::kExternal, mode);
  } else if (m_bSoftwareTrigger) {
    if (!SelectedMode(m_modes.software, &mode)) return;
    edits = campages::TriggerModeEdits(campages::TriggerKind::kSoftware, mode);
  } else {
    return;
  }
  // A null caption means the present one stays.
  if (edits.caption) SetText(IDC_TRIGGER_PARAMETER_CAPTION, edits.caption);
  Enable(IDC_TRIGGER_PARAMETER, edits.bParameter);
  Enable(IDC_EXPOSURE_TIME, edits.bExposure);
  Enable(IDC_EXPOSURE_INTERVAL, edits.bInterval);
}

// Serves both the enable button and InitTrigger. The ticked box decides the kind here, not the
// flags, and with no box ticked or no mode selected nothing is sent.
void CCameraControlPage::EnableTrigger() {
  const bool bExternal = IsChecked(IDC_EXTERNAL_TRIGGER);
  if (!bExternal && !IsChecked(IDC_SOFTWARE_TRIGGER)) return;
  uint32_t mode = 0;
  if (!SelectedMode(bExternal ? m_modes.external : m_modes.software, &mode)) return;
  CameraDriver driver = Driver();
  const char* refused =
      bExternal
          ? campages::EnableExternalTrigger(driver, ModuleCameraVersion(), mode, TriggerTexts())
          : campages::EnableSoftwareTrigger(driver, ModuleCameraVersion(), mode,
                                            Text(IDC_TRIGGER_PARAMETER));
  // A non-null answer is the message saying why the setup was refused. Returning here leaves the
  // fields editable, so the user can correct them and try again.
  if (refused) {
    ShowPageMessage(refused);
    return;
  }
  // Once accepted, the setup is locked. The ticked box itself is not in this list, so unticking it
  // remains the way to unlock the fields.
  for (int id : {IDC_TRIGGER_MODE, IDC_TRIGGER_PARAMETER, IDC_EXPOSURE_TIME, IDC_EXPOSURE_INTERVAL,
                 IDC_ENABLE_TRIGGER})
    Enable(id, false);
  if (bExternal) {
    m_bExternalTrigger = true;
  } else {
    m_bSoftwareTrigger = true;
    Enable(IDC_TOGGLE_SOFTWARE_TRIGGER, true);
  }
}

// ---- video proc amp page ----

CVideoProcAmpPage::CVideoProcAmpPage(LPUNKNOWN pUnk)
    : CCameraPage(L"Quor Video Proc Amp Property Page", pUnk, IDD_VIDEO_PROC_AMP_PAGE,
                  IDS_VIDEO_CONTROL_TITLE, kVideoProcAmpRowSet) {}

HRESULT CVideoProcAmpPage::OnActivate() {
  m_bActive = true;
  CameraDriver driver = Driver();
  m_rows.ReadAllFeatures(m_hwnd, driver);
  // Both boxes start with fixed texts. The value shown is not read from the camera until the read
  // button is clicked.
  SetText(IDC_REGISTER_ADDRESS, "F0000400");
  SetText(IDC_REGISTER_VALUE, "00000000");
  return S_OK;
}

// The two register buttons leave the switch with a result that the shared lines at the end
// display. The row actions return directly, so they show no register message.
void CVideoProcAmpPage::OnClicked(int id) {
  CameraDriver driver = Driver();
  campages::RegisterBoxResult result;
  switch (id) {
    case IDC_REGISTER_READ:
      result = campages::ReadRegisterBox(driver, Text(IDC_REGISTER_ADDRESS));
      break;
    case IDC_REGISTER_WRITE:
      result =
          campages::WriteRegisterBox(driver, Text(IDC_REGISTER_ADDRESS), Text(IDC_REGISTER_VALUE));
      break;
    case IDC_VIDEO_DEFAULT:
      m_rows.ResetToDefaults(m_hwnd, driver, driver);
      return;
    case campages::kWhiteBalanceOnePush:
      m_rows.OnOnePush(m_hwnd, driver);
      return;
    default:
      return;
  }
  // Without a value text the box keeps what the user typed.
  if (result.valueText) SetText(IDC_REGISTER_VALUE, *result.valueText);
  ShowPageMessage(result.message);
}
