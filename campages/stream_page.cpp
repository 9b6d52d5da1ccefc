/*
 * Runs the property page dialog that chooses a capture pin's video format, resolution, frame rate,
 * Format_7 view area and camera memory channel. Connecting fetches the interfaces; activating
 * fills the format list, and each list's selection then rebuilds the next, down to the rate, which
 * is set on the stream at once. A Format_7 resolution has no rate: its edits gather in m_area
 * until ApplyFormat7 sends them to the driver. m_mtCurrent is the stream's type as last read,
 * m_mtApply the one prepared for SetFormat. Control messages are acted on only while m_bActive is
 * set.
 */
#include "stream_page.h"

#include <commctrl.h>

#include "camera_driver.h"
#include "messages.h"
#include "resource.h"
#include "text_number.h"

namespace {

// What OnConnect answers for no object.
constexpr HRESULT kNoObject = HRESULT(0x80040202);
// The driver and the camera need this long after a memory channel command.
constexpr DWORD kChannelSettleMs = 200;
// Edits hold short numbers; longer text is cut here.
constexpr int kTextChars = 128;

// The controls switched on and off together as the selected resolution enters or leaves Format_7.
// A new control of that group needs an entry here, or it stays usable in the other formats.
const int kFormat7Controls[] = {
    IDC_F7_END_V_TRACK,  IDC_F7_END_H_TRACK,  IDC_F7_START_H_TRACK, IDC_F7_START_V_TRACK,
    IDC_F7_PACKET_TRACK, IDC_F7_START_H_EDIT, IDC_F7_START_V_EDIT,  IDC_F7_END_H_EDIT,
    IDC_F7_END_V_EDIT,   IDC_F7_START_H_SPIN, IDC_F7_START_V_SPIN,  IDC_F7_END_H_SPIN,
    IDC_F7_END_V_SPIN,   IDC_F7_PACKET_EDIT,  IDC_F7_MAX_PACKET,    IDC_F7_UNIT_PACKET,
    IDC_F7_SETTING,      IDC_F7_WIDTH,        IDC_F7_HEIGHT,
};

// Ties one view area value to the controls that show it, so ShowViewField can update them
// together. Zero marks a control the field lacks.
struct ViewFieldControls {
  int nEdit, nUpDown, nTrackbar;  // 0: none
};
ViewFieldControls ControlsOf(campages::ViewField field) {
  switch (field) {
    case campages::ViewField::kStartH:
      return {IDC_F7_START_H_EDIT, IDC_F7_START_H_SPIN, IDC_F7_START_H_TRACK};
    case campages::ViewField::kStartV:
      return {IDC_F7_START_V_EDIT, IDC_F7_START_V_SPIN, IDC_F7_START_V_TRACK};
    case campages::ViewField::kEndH:
      return {IDC_F7_END_H_EDIT, IDC_F7_END_H_SPIN, IDC_F7_END_H_TRACK};
    case campages::ViewField::kEndV:
      return {IDC_F7_END_V_EDIT, IDC_F7_END_V_SPIN, IDC_F7_END_V_TRACK};
    case campages::ViewField::kBytesPerPacket:
      break;
  }
  // The packet size names just its edit box here. Its trackbar is positioned by ShowFormat7, so
  // ShowViewField does not move it.
  return {IDC_F7_PACKET_EDIT, 0, 0};
}

int32_t FieldValue(const campages::Format7ViewArea& area, campages::ViewField field) {
  switch (field) {
    case campages::ViewField::kStartH:
      return area.nStartH;
    case campages::ViewField::kStartV:
      return area.nStartV;
    case campages::ViewField::kEndH:
      return area.nEndH;
    case campages::ViewField::kEndV:
      return area.nEndV;
    case campages::ViewField::kBytesPerPacket:
      break;
  }
  return area.nBytesPerPacket;
}

// Null is accepted and shows nothing, which lets callers pass on a result message without testing
// it. Text is widened char by char, so it must be ASCII.
void ShowMessage(const char* pszText) {
  if (!pszText) return;
  const std::string text(pszText);
  PageMessageBox(std::wstring(text.begin(), text.end()).c_str(), MB_OK);
}

}  // namespace

CStreamControlPage::CStreamControlPage(LPUNKNOWN pUnkOuter)
    : CBasePropertyPage(L"Quor Stream Control Property Page", pUnkOuter, IDD_STREAM_CONTROL_PAGE,
                        IDS_STREAM_CONTROL_TITLE) {
  // Registers the trackbar and up-down window classes. The dialog template uses them, and creating
  // the dialog would fail if they were unknown.
  InitCommonControls();
}

// Expects a pin. The property set comes from the filter that owns the pin, the stream
// configuration from the pin itself. A missing property set is reported to the user but does not
// fail the connection; the returned result is that of the IAMStreamConfig query.
HRESULT CStreamControlPage::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return kNoObject;
  ComPtr<IPin> pPin;
  HRESULT hr = pUnknown->QueryInterface(IID_IPin, pPin.PutVoid());
  ComPtr<IBaseFilter> pFilter;
  if (SUCCEEDED(hr)) {
    PIN_INFO info = {};
    hr = pPin->QueryPinInfo(&info);
    // QueryPinInfo returns the filter with a reference already added, so Adopt takes that
    // reference over and releases it when pFilter goes out of scope.
    if (SUCCEEDED(hr)) pFilter = ComPtr<IBaseFilter>::Adopt(info.pFilter);
  }
  m_pPropertySet.Reset();
  if (SUCCEEDED(hr) && pFilter) {
    hr = pFilter->QueryInterface(IID_IKsPropertySet, m_pPropertySet.PutVoid());
  } else if (SUCCEEDED(hr)) {
    // The pin answered but belongs to no filter. Turning this into a failure makes the message
    // below appear.
    hr = E_NOINTERFACE;
  }
  if (FAILED(hr)) ShowMessage(campages::kMsgNoPropertySet);
  m_pStreamConfig.Reset();
  hr = pUnknown->QueryInterface(IID_IAMStreamConfig, m_pStreamConfig.PutVoid());
  if (FAILED(hr)) ShowMessage(campages::kMsgNoStreamConfig);
  m_bPacketEdited = false;
  return hr;
}

// The order matters: FillFormatList switches message handling on and loads the capabilities the
// other lists are built from, and ReadCameraFormat comes last because it selects among entries
// that must already be there.
HRESULT CStreamControlPage::OnActivate() {
  m_selector = {0, 0};
  HRESULT hr = FillFormatList();
  if (FAILED(hr)) return hr;
  FillResolutionList();
  FillMemoryChannels();
  ReadCameraFormat();
  return S_OK;
}

HRESULT CStreamControlPage::OnDeactivate() {
  // Cleared first, so that control messages arriving during the final apply, such as an edit
  // losing focus, are no longer acted on.
  m_bActive = false;
  if (m_bFormat7) {
    campages::CameraDriver driver(m_pPropertySet.Get());
    driver.SelectFormat7Mode(m_selector);
    // Applies Format_7 values still waiting in m_area. It needs both interfaces, so they are
    // released only afterwards.
    ApplyFormat7();
    driver.SelectFormat7Mode(m_selector);
  }
  m_pStreamConfig.Reset();
  m_pPropertySet.Reset();
  return S_OK;
}

INT_PTR CStreamControlPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (m_bActive) {
    const bool bScroll = uMsg == WM_HSCROLL || uMsg == WM_VSCROLL;
    // Scroll messages carry the control's window in lParam and the code in the low word of wParam.
    // WM_COMMAND has the id in the low word and the code in the high word: CBN_SELCHANGE is 1, so
    // wParam is 0x10000 plus the list's id.
    const int nId = bScroll ? GetDlgCtrlID(HWND(lParam)) : LOWORD(wParam);
    const UINT code = bScroll ? LOWORD(wParam) : HIWORD(wParam);
    switch (uMsg) {
      case WM_COMMAND:
        if (code == BN_CLICKED && nId == IDC_F7_SETTING) ApplyFormat7();
        if (code == BN_CLICKED && nId == IDC_MEMORY_LOAD) LoadMemoryChannel();
        if (code == BN_CLICKED && nId == IDC_MEMORY_SAVE) SaveMemoryChannel();
        if (code == CBN_SELCHANGE) {
          if (nId == IDC_VIDEO_FORMAT) FillResolutionList();
          if (nId == IDC_RESOLUTION) FillRateList();
          if (nId == IDC_FRAME_RATE) ApplyRate();
          // The page applies everything at once: the frame's Apply button stays as it is.
          m_bDirty = TRUE;
        }
        // The range test relies on resource.h numbering the four edit ids consecutively, from
        // start H to end V; the up-down test further down relies on the same for its ids. Waiting
        // for the focus to leave avoids judging half-typed numbers.
        if (code == EN_KILLFOCUS && ((nId >= IDC_F7_START_H_EDIT && nId <= IDC_F7_END_V_EDIT) ||
                                     nId == IDC_F7_PACKET_EDIT)) {
          OnViewAreaChanged(nId);
        }
        break;
      case WM_HSCROLL:
        // TB_ENDTRACK arrives once, when the user lets go, so the intermediate positions of a drag
        // are not checked and no message box interrupts it.
        if (code == TB_ENDTRACK && (nId == IDC_F7_END_H_TRACK || nId == IDC_F7_START_H_TRACK ||
                                    nId == IDC_F7_PACKET_TRACK)) {
          OnViewAreaChanged(nId);
        }
        break;
      case WM_VSCROLL:
        if (code == TB_ENDTRACK && (nId == IDC_F7_END_V_TRACK || nId == IDC_F7_START_V_TRACK))
          OnViewAreaChanged(nId);
        // Up-downs report a step as SB_THUMBPOSITION. The two for horizontal positions are handled
        // here as well, since an up-down sends WM_VSCROLL unless it has the horizontal style.
        if (code == SB_THUMBPOSITION && nId >= IDC_F7_START_H_SPIN && nId <= IDC_F7_END_V_SPIN)
          OnViewAreaChanged(nId);
        break;
      default:
        break;
    }
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

// ---- the three lists ----

HRESULT CStreamControlPage::FillFormatList() {
  if (!m_pStreamConfig) return E_FAIL;
  RefreshCurrentType();
  int nCount = 0, nSize = 0;
  HRESULT hr = m_pStreamConfig->GetNumberOfCapabilities(&nCount, &nSize);
  // GetStreamCaps writes nSize bytes into the caller's buffer. Any size other than that of the
  // structure used below is refused, as a larger one would overrun it.
  if (FAILED(hr) || nSize != int(sizeof(VIDEO_STREAM_CONFIG_CAPS))) return E_FAIL;
  m_bActive = true;
  m_capabilities.Clear();
  for (int i = 0; i < nCount; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    // Compared with S_OK rather than tested with FAILED, because S_FALSE is a success code that
    // means the index is out of range.
    if (m_pStreamConfig->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)) != S_OK) continue;
    if (!pmt) continue;
    // Only a video header of full size says what the capability streams.
    const VIDEOINFOHEADER* vih = VideoHeaderOf(*pmt);
    // Remembered as a flag because vih points into the block that DeleteMediaType frees, and the
    // test is needed again after that.
    const bool bVideo = vih != nullptr;
    campages::StreamCapability cap;
    if (bVideo) cap = campages::CapabilityFrom(i, caps, *vih);
    DeleteMediaType(pmt);
    // Beyond the table's size the rest is not listed.
    if (bVideo && !m_capabilities.Add(cap)) break;
  }
  const VIDEOINFOHEADER* current = VideoHeaderOf(m_mtCurrent);
  // No current type: nothing is preselected.
  const uint32_t currentCompression = current ? current->bmiHeader.biCompression : ~0u;
  m_formats = campages::BuildFormatList(m_capabilities, currentCompression);
  FillList(IDC_VIDEO_FORMAT, m_formats.names, m_formats.nSelection);
  return S_OK;
}

void CStreamControlPage::FillResolutionList() {
  RefreshCurrentType();
  const int nFormat = Selection(IDC_VIDEO_FORMAT);
  // An absent or out-of-range selection gives an empty name instead of an invalid index.
  const std::string name =
      nFormat >= 0 && size_t(nFormat) < m_formats.names.size() ? m_formats.names[nFormat] : "";
  m_resolutions = campages::BuildResolutionList(m_capabilities, name);
  std::vector<std::string> labels;
  for (const campages::ResolutionEntry& e : m_resolutions) labels.push_back(e.label);
  FillList(IDC_RESOLUTION, labels, 0);
  // Selecting by message raises no CBN_SELCHANGE, so the rate list has to be refreshed explicitly
  // or it would still belong to the previous resolution.
  FillRateList();
}

// Rebuilds the rates for the selected resolution and decides between the two modes of the page.
// Format_7 empties and disables the rate list and shows the view area; other formats do the
// opposite and apply the preselected rate, so merely filling this list can change the stream's
// format.
void CStreamControlPage::FillRateList() {
  RefreshCurrentType();
  for (int nId : {IDC_F7_MAX_WIDTH, IDC_F7_MAX_HEIGHT, IDC_F7_UNIT_WIDTH, IDC_F7_UNIT_HEIGHT})
    SetText(nId, "");
  const campages::StreamCapability* cap = SelectedCapability();
  const int nResolution = Selection(IDC_RESOLUTION);
  // A non-null capability proves nResolution is a valid index, since SelectedCapability checks the
  // same selection against the same vector.
  if (cap && m_resolutions[size_t(nResolution)].bFormat7) {
    m_bFormat7 = true;
    m_rates.clear();
    FillList(IDC_FRAME_RATE, {}, -1);
    Enable(IDC_FRAME_RATE, false);
    EnableFormat7Controls(true);
    ShowFormat7();
    return;
  }
  m_bFormat7 = false;
  m_rates.clear();
  if (cap) m_rates = campages::BuildRateList(*cap, m_resolutions[size_t(nResolution)].nCapability);
  std::vector<std::string> labels;
  for (const campages::RateEntry& e : m_rates) labels.push_back(e.label);
  const VIDEOINFOHEADER* current = VideoHeaderOf(m_mtCurrent);
  // In units of 100 ns, as DirectShow counts time: about 333333 for 30 frames per second. 0 stands
  // for no current type.
  const int64_t avgTimePerFrame = current ? current->AvgTimePerFrame : 0;
  FillList(IDC_FRAME_RATE, labels, campages::PreselectedRate(m_rates, avgTimePerFrame));
  EnableFormat7Controls(false);
  Enable(IDC_FRAME_RATE, true);
  ApplyRate();
}

void CStreamControlPage::ApplyRate() {
  const int nRate = Selection(IDC_FRAME_RATE);
  if (nRate < 0 || size_t(nRate) >= m_rates.size() || !m_pStreamConfig) return;
  // Uses the capability recorded with the rate entry, which need not be the one recorded with the
  // resolution.
  const campages::StreamCapability* cap = m_capabilities.At(m_rates[size_t(nRate)].nCapability);
  VIDEOINFOHEADER* vih = cap && SUCCEEDED(LoadTypeToApply(*cap)) ? TypeToApplyHeader() : nullptr;
  if (!vih) {
    ShowMessage(campages::kMsgSetFormatFailed);
    return;
  }
  // The type fetched for the capability keeps its other fields; just the frame interval is
  // replaced before the type is set.
  vih->AvgTimePerFrame = campages::FrameIntervalOfRate(m_rates[size_t(nRate)].label);
  if (FAILED(m_pStreamConfig->SetFormat(&m_mtApply))) ShowMessage(campages::kMsgSetFormatFailed);
}

// ---- memory channels and the camera's own format registers ----

void CStreamControlPage::FillMemoryChannels() {
  campages::CameraDriver driver(m_pPropertySet.Get());
  const uint32_t highest = campages::MemoryChannelCount(driver);
  if (highest == 0) {
    FillList(IDC_MEMORY_CHANNEL, {}, -1);
    for (int nId : {IDC_MEMORY_CHANNEL, IDC_MEMORY_LOAD, IDC_MEMORY_SAVE}) Enable(nId, false);
    return;
  }
  FillList(IDC_MEMORY_CHANNEL, campages::MemoryChannelLabels(highest), 0);
}

void CStreamControlPage::LoadMemoryChannel() {
  campages::CameraDriver driver(m_pPropertySet.Get());
  // The list starts at Ch 0, so the index is the channel number. No selection (-1) is turned into
  // channel 0, which is refused with a message.
  const int nChannel = Selection(IDC_MEMORY_CHANNEL);
  const char* pszMessage = campages::LoadMemoryChannel(driver, nChannel > 0 ? nChannel : 0);
  if (pszMessage) {
    ShowMessage(pszMessage);
    return;
  }
  // Loading changes the camera's settings, so the page waits for them to settle before reading the
  // format registers back into the lists.
  Sleep(kChannelSettleMs);
  ReadCameraFormat();
}

void CStreamControlPage::SaveMemoryChannel() {
  // The page's selection goes to the current format registers first, so that the save that follows
  // finds it there.
  WriteFormatRegisters();
  Sleep(kChannelSettleMs);
  campages::CameraDriver driver(m_pPropertySet.Get());
  const int nChannel = Selection(IDC_MEMORY_CHANNEL);
  // A successful save returns null and therefore shows nothing.
  ShowMessage(campages::SaveMemoryChannel(driver, nChannel > 0 ? nChannel : 0));
  Sleep(kChannelSettleMs);
}

void CStreamControlPage::WriteFormatRegisters() {
  campages::FormatSelection selection;
  selection.cap = SelectedCapability();
  selection.bFormat7 = selection.cap && m_bFormat7;
  // Pending edits are applied before the selection is collected, because ApplyFormat7 passes them
  // through the driver and reads back what it settled on.
  if (selection.bFormat7) ApplyFormat7();
  const int nFormat = Selection(IDC_VIDEO_FORMAT);
  if (nFormat >= 0 && size_t(nFormat) < m_formats.names.size())
    selection.formatName = m_formats.names[size_t(nFormat)];
  const int nResolution = Selection(IDC_RESOLUTION);
  if (selection.cap) selection.resolutionLabel = m_resolutions[size_t(nResolution)].label;
  const int nRate = Selection(IDC_FRAME_RATE);
  if (nRate >= 0 && size_t(nRate) < m_rates.size())
    selection.rateLabel = m_rates[size_t(nRate)].label;
  campages::CameraDriver driver(m_pPropertySet.Get());
  campages::WriteFormatRegisters(driver, selection);
}

// Moves the three lists to the camera's own format, from the top down. Each list is refilled after
// the one above it has been selected, because its entries depend on that selection and the label
// could not be found among the old ones.
void CStreamControlPage::ReadCameraFormat() {
  campages::CameraDriver driver(m_pPropertySet.Get());
  const campages::CameraFormat found = campages::ReadCameraFormat(driver);
  if (found.bFormat7) m_selector = found.selector;
  // With no matching entry the first one is selected, so every list keeps a valid selection.
  SendDlgItemMessageA(m_hwnd, IDC_VIDEO_FORMAT, CB_SETCURSEL,
                      campages::IndexOfLabel(m_formats.names, found.formatName), 0);
  FillResolutionList();
  SendDlgItemMessageA(m_hwnd, IDC_RESOLUTION, CB_SETCURSEL,
                      campages::IndexOfLabel(m_resolutions, found.resolutionLabel), 0);
  FillRateList();
  // FillRateList has just set m_bFormat7 from the selected resolution. For Format_7 it has also
  // shown the view area, and there is no rate to select.
  if (m_bFormat7) return;
  SendDlgItemMessageA(m_hwnd, IDC_FRAME_RATE, CB_SETCURSEL,
                      campages::IndexOfLabel(m_rates, found.rateLabel), 0);
  ApplyRate();
}

// ---- the Format_7 group ----

void CStreamControlPage::ShowFormat7() {
  const campages::StreamCapability* cap = SelectedCapability();
  if (!cap) return;
  LoadTypeToApply(*cap);
  m_selector = campages::SelectorOf(*cap);
  campages::CameraDriver driver(m_pPropertySet.Get());
  // Keep the selection ahead of the read: the read takes no mode argument, so the mode has to be
  // chosen beforehand.
  driver.SelectFormat7Mode(m_selector);
  driver.ReadFormat7(m_format7);
  m_area = campages::ViewAreaFromRecord(m_format7);

  SetText(IDC_F7_MAX_WIDTH, campages::FormatDecimal(m_area.nMaxWidth));
  SetText(IDC_F7_MAX_HEIGHT, campages::FormatDecimal(m_area.nMaxHeight));
  SetText(IDC_F7_UNIT_WIDTH, campages::FormatDecimal(m_area.nUnitWidth));
  SetText(IDC_F7_UNIT_HEIGHT, campages::FormatDecimal(m_area.nUnitHeight));
  struct Range {
    int nTrackbar, nUpDown;
    int32_t nMaximum;
  };
  const Range ranges[] = {
      {IDC_F7_START_H_TRACK, IDC_F7_START_H_SPIN, m_area.nMaxWidth},
      {IDC_F7_END_H_TRACK, IDC_F7_END_H_SPIN, m_area.nMaxWidth},
      {IDC_F7_START_V_TRACK, IDC_F7_START_V_SPIN, m_area.nMaxHeight},
      {IDC_F7_END_V_TRACK, IDC_F7_END_V_SPIN, m_area.nMaxHeight},
  };
  // Ranges are set before positions, as a trackbar clamps a position to its current range. Start
  // and end both run from 0 to the maximum, so the controls themselves do not keep start below
  // end. Redrawing is requested just with the second trackbar message.
  for (const Range& r : ranges) {
    SendDlgItemMessageW(m_hwnd, r.nTrackbar, TBM_SETRANGEMIN, FALSE, 0);
    SendDlgItemMessageW(m_hwnd, r.nTrackbar, TBM_SETRANGEMAX, TRUE, r.nMaximum);
    SendDlgItemMessageW(m_hwnd, r.nUpDown, UDM_SETRANGE32, 0, r.nMaximum);
  }
  for (campages::ViewField field : {campages::ViewField::kStartH, campages::ViewField::kStartV,
                                    campages::ViewField::kEndH, campages::ViewField::kEndV})
    ShowViewField(field);
  SetText(IDC_F7_UNIT_PACKET, campages::FormatDecimal(m_area.nUnitPacket));
  SetText(IDC_F7_MAX_PACKET, campages::FormatDecimal(m_area.nMaxPacket));
  SetText(IDC_F7_PACKET_EDIT, campages::FormatDecimal(m_area.nBytesPerPacket));
  // The packet trackbar begins at one unit rather than 0, so it cannot be dragged to an empty
  // packet.
  SendDlgItemMessageW(m_hwnd, IDC_F7_PACKET_TRACK, TBM_SETRANGEMIN, FALSE, m_area.nUnitPacket);
  SendDlgItemMessageW(m_hwnd, IDC_F7_PACKET_TRACK, TBM_SETRANGEMAX, TRUE, m_area.nMaxPacket);
  SendDlgItemMessageW(m_hwnd, IDC_F7_PACKET_TRACK, TBM_SETPOS, TRUE, m_area.nBytesPerPacket);
  ShowImageSize();
}

// Handles a change made in any of a value's controls. The value is read from whichever control
// raised the message, ChangeViewArea checks it against m_area, and a stored value is then copied
// to the field's other controls. A value not stored leaves the controls as the user set them.
// Nothing reaches the driver here.
void CStreamControlPage::OnViewAreaChanged(int nId) {
  const campages::ViewAreaControl* control = campages::FindViewAreaControl(nId);
  if (!control) return;
  int32_t value = 0;
  switch (control->source) {
    case campages::ValueSource::kEdit:
      value = campages::ParseDecimal(Text(nId));
      break;
    case campages::ValueSource::kUpDown:
      value = int32_t(SendDlgItemMessageW(m_hwnd, nId, UDM_GETPOS32, 0, 0));
      break;
    case campages::ValueSource::kTrackbar:
      value =
          campages::TrackbarValue(nId, int32_t(SendDlgItemMessageW(m_hwnd, nId, TBM_GETPOS, 0, 0)));
      break;
  }
  const campages::ViewAreaChange change = campages::ChangeViewArea(m_area, control->field, value);
  // Set but not cleared here, so a later change of position does not forget a typed packet size.
  // ApplyFormat7 clears it.
  if (change.bPacketEdited) m_bPacketEdited = true;
  ShowMessage(change.message);
  if (change.bStored) ShowViewField(control->field);
  if (change.bRefreshSize) ShowImageSize();
}

// Sends m_area to the driver in two stages, the area first and the packet size with the commit,
// then reads back the outcome and sets the stream's type from that. Image size and timing thus
// follow what the driver reports, not what was typed.
HRESULT CStreamControlPage::ApplyFormat7() {
  const campages::StreamCapability* cap = SelectedCapability();
  if (!cap || !m_pStreamConfig) return E_UNEXPECTED;
  LoadTypeToApply(*cap);
  campages::FillFormat7Record(m_area, m_format7);
  campages::CameraDriver driver(m_pPropertySet.Get());
  driver.SelectFormat7Mode(campages::SelectorOf(*cap));
  driver.WriteFormat7(m_format7);
  int32_t typedPacket = 0;
  // A packet size typed since the last apply is taken from the edit box. Otherwise the record is
  // read again after the write, so that the size is chosen from the driver's values for the new
  // area.
  if (m_bPacketEdited) {
    typedPacket = campages::ParseDecimal(Text(IDC_F7_PACKET_EDIT));
  } else {
    driver.ReadFormat7(m_format7);
  }
  m_format7.dwBytesPerPacket =
      uint32_t(campages::BytesPerPacketToCommit(m_bPacketEdited, typedPacket, m_format7));
  m_bPacketEdited = false;
  driver.CommitFormat7(m_format7);
  ShowFormat7();
  if (FAILED(driver.ReadFormat7(m_format7))) ShowMessage(campages::kMsgSetFormatFailed);
  // Fetched only now, because ShowFormat7 reloads m_mtApply and a header pointer taken earlier
  // would refer to the replaced type.
  VIDEOINFOHEADER* vih = TypeToApplyHeader();
  if (!vih) return E_UNEXPECTED;
  const campages::Format7Stream stream = campages::StreamOfFormat7(m_area, m_format7);
  vih->AvgTimePerFrame = stream.AvgTimePerFrame;
  vih->dwBitRate = stream.dwBitRate;
  // Source, target and bitmap sizes are kept equal, so the type describes the whole image without
  // cropping or scaling.
  vih->rcSource.right = vih->rcTarget.right = stream.nWidth;
  vih->rcSource.bottom = vih->rcTarget.bottom = stream.nHeight;
  vih->bmiHeader.biWidth = stream.nWidth;
  vih->bmiHeader.biHeight = stream.nHeight;
  return m_pStreamConfig->SetFormat(&m_mtApply);
}

// ---- helpers ----

const campages::StreamCapability* CStreamControlPage::SelectedCapability() const {
  const int nResolution = Selection(IDC_RESOLUTION);
  if (nResolution < 0 || size_t(nResolution) >= m_resolutions.size()) return nullptr;
  return m_capabilities.At(m_resolutions[size_t(nResolution)].nCapability);
}

void CStreamControlPage::RefreshCurrentType() {
  // Emptied first, so that a failed GetFormat leaves no type rather than an outdated one.
  m_mtCurrent.Reset();
  AM_MEDIA_TYPE* pmt = nullptr;
  if (m_pStreamConfig && SUCCEEDED(m_pStreamConfig->GetFormat(&pmt)) && pmt) {
    m_mtCurrent.Set(*pmt);
    // GetStreamCaps and GetFormat hand the media type block to the caller, so it is freed here
    // once m_mtCurrent has been set from it.
    DeleteMediaType(pmt);
  }
}

// Fills m_mtApply with the driver's own type for this capability, as a base in which callers
// change a few fields. On failure before Set, m_mtApply keeps its previous contents.
HRESULT CStreamControlPage::LoadTypeToApply(const campages::StreamCapability& cap) {
  if (!m_pStreamConfig) return E_UNEXPECTED;
  AM_MEDIA_TYPE* pmt = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps = {};
  HRESULT hr = m_pStreamConfig->GetStreamCaps(cap.nIndex, &pmt, reinterpret_cast<BYTE*>(&caps));
  if (FAILED(hr)) return hr;
  if (!pmt) return E_UNEXPECTED;
  hr = m_mtApply.Set(*pmt);
  DeleteMediaType(pmt);
  return hr;
}

VIDEOINFOHEADER* CStreamControlPage::TypeToApplyHeader() { return VideoHeaderOf(m_mtApply); }

int CStreamControlPage::Selection(int nId) const {
  return int(SendDlgItemMessageA(m_hwnd, nId, CB_GETCURSEL, 0, 0));
}

std::string CStreamControlPage::Text(int nId) const {
  char text[kTextChars] = {};
  // The count includes the terminating zero, so at most 127 characters come back.
  GetDlgItemTextA(m_hwnd, nId, text, kTextChars);
  return text;
}

void CStreamControlPage::SetText(int nId, const std::string& text) {
  SetDlgItemTextA(m_hwnd, nId, text.c_str());
}

void CStreamControlPage::FillList(int nId, const std::vector<std::string>& labels, int nSelection) {
  SendDlgItemMessageA(m_hwnd, nId, CB_RESETCONTENT, 0, 0);
  for (const std::string& label : labels)
    SendDlgItemMessageA(m_hwnd, nId, CB_ADDSTRING, 0, LPARAM(label.c_str()));
  if (labels.empty()) return;
  SendDlgItemMessageA(m_hwnd, nId, CB_SETCURSEL, nSelection >= 0 ? nSelection : 0, 0);
}

void CStreamControlPage::Enable(int nId, bool bEnable) {
  EnableWindow(GetDlgItem(m_hwnd, nId), bEnable);
}

void CStreamControlPage::EnableFormat7Controls(bool bEnable) {
  // The maximum and unit packet boxes stay disabled even in Format_7, as they display limits the
  // user cannot change.
  for (int nId : kFormat7Controls)
    Enable(nId, bEnable && nId != IDC_F7_MAX_PACKET && nId != IDC_F7_UNIT_PACKET);
}

// Setting the text raises no EN_KILLFOCUS and setting a trackbar position no scroll message, so
// this does not lead back into OnViewAreaChanged.
void CStreamControlPage::ShowViewField(campages::ViewField field) {
  const ViewFieldControls controls = ControlsOf(field);
  const int32_t value = FieldValue(m_area, field);
  SetText(controls.nEdit, campages::FormatDecimal(value));
  if (controls.nUpDown) SendDlgItemMessageW(m_hwnd, controls.nUpDown, UDM_SETPOS32, 0, value);
  if (controls.nTrackbar) SendDlgItemMessageW(m_hwnd, controls.nTrackbar, TBM_SETPOS, TRUE, value);
}

void CStreamControlPage::ShowImageSize() {
  SetText(IDC_F7_WIDTH, campages::FormatDecimal(m_area.Width()));
  SetText(IDC_F7_HEIGHT, campages::FormatDecimal(m_area.Height()));
}
