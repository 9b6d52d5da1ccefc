/*
 * Drives the dialog in which a user picks what a capture pin streams. Connecting takes the pin's
 * stream configuration and its filter's property set; activating fills the lists from the pin's
 * capabilities and then selects what the camera reports. From then on a list choice refills the
 * lists below it and ends in SetFormat, while Format_7 edits gather in m_area until ApplyFormat7
 * sends them to the camera and the pin. List positions index m_formats, m_resolutions and m_rates,
 * so each vector must be rebuilt together with its list on screen.
 */
#include "stream_page.h"

#include <commctrl.h>

#include "camera_driver.h"
#include "messages.h"
#include "page_controls.h"
#include "resource.h"
#include "stream_caps.h"
#include "text_number.h"

using campages::ControlText;
using campages::EnableControl;
using campages::FillList;
using campages::ListSelection;
using campages::SetControlText;
using campages::ShowPageMessage;

namespace {

// The driver and the camera need this long after a memory channel command.
constexpr DWORD kChannelSettleMs = 200;

// Enabled and disabled as one group. The maximum and unit sizes of the image are absent because
// FillRateList blanks them instead.
const int kFormat7Controls[] = {
    IDC_F7_END_V_TRACK,  IDC_F7_END_H_TRACK,  IDC_F7_START_H_TRACK, IDC_F7_START_V_TRACK,
    IDC_F7_PACKET_TRACK, IDC_F7_START_H_EDIT, IDC_F7_START_V_EDIT,  IDC_F7_END_H_EDIT,
    IDC_F7_END_V_EDIT,   IDC_F7_START_H_SPIN, IDC_F7_START_V_SPIN,  IDC_F7_END_H_SPIN,
    IDC_F7_END_V_SPIN,   IDC_F7_PACKET_EDIT,  IDC_F7_MAX_PACKET,    IDC_F7_UNIT_PACKET,
    IDC_F7_SETTING,      IDC_F7_WIDTH,        IDC_F7_HEIGHT,
};

struct ViewFieldControls {
  int edit, upDown, trackbar;  // 0: none
};
// The packet size has no trackbar here although the dialog has one: ShowFormat7 alone sets that
// slider's position.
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
  return {IDC_F7_PACKET_EDIT, 0, 0};
}

// What a list shows of its entries.
template <class Entry>
std::vector<std::string> LabelsOf(const std::vector<Entry>& entries) {
  std::vector<std::string> labels;
  // Entry order must be kept, since a list position is later used as an index into the same
  // entries.
  for (const Entry& e : entries) labels.push_back(e.label);
  return labels;
}

// Pairs with ControlsOf: a field added to the enum needs a case in both, or it is treated as the
// packet size.
int32_t FieldValue(const campages::Format7ViewArea& area, campages::ViewField field) {
  switch (field) {
    case campages::ViewField::kStartH:
      return area.startH;
    case campages::ViewField::kStartV:
      return area.startV;
    case campages::ViewField::kEndH:
      return area.endH;
    case campages::ViewField::kEndV:
      return area.endV;
    case campages::ViewField::kBytesPerPacket:
      break;
  }
  return area.bytesPerPacket;
}

}  // namespace

CStreamControlPage::CStreamControlPage(LPUNKNOWN pUnkOuter)
    : CBasePropertyPage(L"Quor Stream Control Property Page", pUnkOuter, IDD_STREAM_CONTROL_PAGE,
                        IDS_STREAM_CONTROL_TITLE) {
  // Registers the trackbar and up-down window classes; a dialog whose template names an
  // unregistered class cannot be created.
  InitCommonControls();
}

// Only the stream configuration decides the result. Without a property set the user gets a message
// and the page still connects, with m_pPropertySet null.
HRESULT CStreamControlPage::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return VFW_E_NEED_OWNER;
  ComPtr<IPin> pin;
  HRESULT hr = pUnknown->QueryInterface(IID_IPin, pin.PutVoid());
  ComPtr<IBaseFilter> filter;
  if (SUCCEEDED(hr)) {
    PIN_INFO info = {};
    hr = pin->QueryPinInfo(&info);
    // QueryPinInfo hands over a counted reference to the filter. Adopt takes that reference as it
    // is, so it is released exactly once.
    if (SUCCEEDED(hr)) filter = ComPtr<IBaseFilter>::Adopt(info.pFilter);
  }
  m_pPropertySet.Reset();
  if (SUCCEEDED(hr) && filter) {
    hr = filter->QueryInterface(IID_IKsPropertySet, m_pPropertySet.PutVoid());
  } else if (SUCCEEDED(hr)) {
    // The pin answered but belongs to no filter, so there is nothing to ask for a property set.
    hr = E_NOINTERFACE;
  }
  if (FAILED(hr)) ShowPageMessage(campages::kMsgNoPropertySet);
  m_pStreamConfig.Reset();
  hr = pUnknown->QueryInterface(IID_IAMStreamConfig, m_pStreamConfig.PutVoid());
  if (FAILED(hr)) {
    ShowPageMessage(campages::kMsgNoStreamConfig);
    // A refused object is not kept.
    OnDisconnect();
  }
  m_bPacketEdited = false;
  return hr;
}

HRESULT CStreamControlPage::OnDisconnect() {
  m_pStreamConfig.Reset();
  m_pPropertySet.Reset();
  return S_OK;
}

// Opening the page changes nothing on the camera: the lists are filled, then what the camera
// streams is selected. Only a selection the user makes is applied.
HRESULT CStreamControlPage::OnActivate() {
  m_selector = {0, 0};
  // Has to come first: it loads the capabilities and formats that the later steps index. If it
  // fails, m_bActive stays false and the page handles no control messages.
  HRESULT hr = FillFormatList();
  if (FAILED(hr)) return hr;
  FillResolutionList();
  FillMemoryChannels();
  ReadCameraFormat();
  return S_OK;
}

HRESULT CStreamControlPage::OnDeactivate() {
  // Cleared first, so that messages still reaching the dialog run none of the page's handlers.
  m_bActive = false;
  // Leaving the page with a Format_7 entry selected applies the view area just as the Setting
  // button does, so pending edits take effect.
  if (m_bFormat7) {
    campages::CameraDriver driver(m_pPropertySet.Get());
    driver.SelectFormat7Mode(m_selector);
    ApplyFormat7();
    driver.SelectFormat7Mode(m_selector);
  }
  // After this the page needs a new OnConnect before it can be activated, because FillFormatList
  // fails without a stream configuration.
  m_pStreamConfig.Reset();
  m_pPropertySet.Reset();
  return S_OK;
}

INT_PTR CStreamControlPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Controls can send notifications while the dialog is being built, before there are capabilities
  // to index. Handled or not, a message still goes on to the base class.
  if (m_bActive) {
    const bool scroll = uMsg == WM_HSCROLL || uMsg == WM_VSCROLL;
    // Scroll messages carry the control's window in lParam and the code in the low word of wParam;
    // WM_COMMAND has the id in the low word and the code in the high word.
    const int id = scroll ? GetDlgCtrlID(HWND(lParam)) : LOWORD(wParam);
    const UINT code = scroll ? LOWORD(wParam) : HIWORD(wParam);
    switch (uMsg) {
      case WM_COMMAND:
        if (code == BN_CLICKED && id == IDC_F7_SETTING) ApplyFormat7();
        if (code == BN_CLICKED && id == IDC_MEMORY_LOAD) LoadMemoryChannel();
        if (code == BN_CLICKED && id == IDC_MEMORY_SAVE) SaveMemoryChannel();
        // A choice of memory channel starts nothing here; the list is read when Load or Save is
        // clicked.
        if (code == CBN_SELCHANGE) {
          if (id == IDC_VIDEO_FORMAT || id == IDC_RESOLUTION || id == IDC_FRAME_RATE)
            OnListChanged(id);
          // The page applies everything at once: the frame's Apply button stays as it is.
          m_bDirty = TRUE;
        }
        // Edits are read when they lose focus, so a half-typed number is never checked. The range
        // test needs the four coordinate edits to keep consecutive resource ids.
        if (code == EN_KILLFOCUS &&
            ((id >= IDC_F7_START_H_EDIT && id <= IDC_F7_END_V_EDIT) || id == IDC_F7_PACKET_EDIT)) {
          OnViewAreaChanged(id);
        }
        break;
      case WM_HSCROLL:
        // Sent once when the user lets go of the slider, so dragging does not recompute the area
        // at each step. SB_ENDSCROLL has the same value, and the id test keeps out the up-downs.
        if (code == TB_ENDTRACK &&
            (id == IDC_F7_END_H_TRACK || id == IDC_F7_START_H_TRACK || id == IDC_F7_PACKET_TRACK)) {
          OnViewAreaChanged(id);
        }
        break;
      case WM_VSCROLL:
        if (code == TB_ENDTRACK && (id == IDC_F7_END_V_TRACK || id == IDC_F7_START_V_TRACK))
          OnViewAreaChanged(id);
        // An up-down reports a new position as SB_THUMBPOSITION. The horizontal coordinates are
        // handled here too, and the four spin ids must stay consecutive.
        if (code == SB_THUMBPOSITION && id >= IDC_F7_START_H_SPIN && id <= IDC_F7_END_V_SPIN)
          OnViewAreaChanged(id);
        break;
      default:
        break;
    }
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

// ---- the three lists ----

void CStreamControlPage::OnListChanged(int id) {
  // Each fill runs on down to the rate list, so one call is enough. A choice of rate refills
  // nothing and goes straight to ApplyRate.
  if (id == IDC_VIDEO_FORMAT) FillResolutionList();
  if (id == IDC_RESOLUTION) FillRateList();
  ApplyRate();
}

HRESULT CStreamControlPage::FillFormatList() {
  if (!m_pStreamConfig) return E_FAIL;
  RefreshCurrentType();
  if (!iidc::ReadCapabilities(m_pStreamConfig.Get(), &m_capabilities)) return E_FAIL;
  // Set only once the capabilities are read, because the message handlers this lets in depend on
  // them.
  m_bActive = true;
  const VIDEOINFOHEADER* current = VideoHeaderOf(m_mtCurrent);
  // No current type: nothing is preselected.
  const uint32_t currentCompression = current ? current->bmiHeader.biCompression : ~0u;
  m_formats = iidc::BuildFormatList(m_capabilities, currentCompression);
  FillList(m_hwnd, IDC_VIDEO_FORMAT, LabelsOf(m_formats.entries), m_formats.selection);
  return S_OK;
}

void CStreamControlPage::FillResolutionList() {
  RefreshCurrentType();
  const int format = ListSelection(m_hwnd, IDC_VIDEO_FORMAT);
  // Emptied before the format is tested, so with no valid format SelectedCapability returns null
  // rather than an entry of the previous format.
  m_resolutions.clear();
  if (format >= 0 && size_t(format) < m_formats.entries.size())
    m_resolutions =
        iidc::BuildResolutionList(m_capabilities, m_formats.entries[size_t(format)].format);
  FillList(m_hwnd, IDC_RESOLUTION, LabelsOf(m_resolutions), 0);
  // Filling a list from code sends no CBN_SELCHANGE, so the rates have to be refilled explicitly.
  FillRateList();
}

void CStreamControlPage::FillRateList() {
  RefreshCurrentType();
  // Cleared for every entry; ShowFormat7 writes them again when the entry is a Format_7 one.
  for (int id : {IDC_F7_MAX_WIDTH, IDC_F7_MAX_HEIGHT, IDC_F7_UNIT_WIDTH, IDC_F7_UNIT_HEIGHT})
    SetControlText(m_hwnd, id, "");
  // A non-null capability also proves that the resolution index is in range, which the two uses of
  // m_resolutions below rely on.
  const iidc::StreamCapability* cap = SelectedCapability();
  const int resolution = ListSelection(m_hwnd, IDC_RESOLUTION);
  if (cap && m_resolutions[size_t(resolution)].format7) {
    m_bFormat7 = true;
    // The empty vector is what makes ApplyRate do nothing while a Format_7 entry is selected.
    m_rates.clear();
    FillList(m_hwnd, IDC_FRAME_RATE, {}, -1);
    EnableControl(m_hwnd, IDC_FRAME_RATE, false);
    EnableFormat7Controls(true);
    ShowFormat7();
    return;
  }
  m_bFormat7 = false;
  m_rates.clear();
  if (cap) m_rates = iidc::BuildRateList(*cap, m_resolutions[size_t(resolution)].capability);
  const VIDEOINFOHEADER* current = VideoHeaderOf(m_mtCurrent);
  const int64_t avgTimePerFrame = current ? current->AvgTimePerFrame : 0;
  FillList(m_hwnd, IDC_FRAME_RATE, LabelsOf(m_rates),
           iidc::PreselectedRate(m_rates, avgTimePerFrame));
  EnableFormat7Controls(false);
  EnableControl(m_hwnd, IDC_FRAME_RATE, true);
}

void CStreamControlPage::ApplyRate() {
  const int rate = ListSelection(m_hwnd, IDC_FRAME_RATE);
  // Returns silently, as an empty rate list is normal for Format_7 and not an error.
  if (rate < 0 || size_t(rate) >= m_rates.size() || !m_pStreamConfig) return;
  const iidc::StreamCapability* cap = m_capabilities.At(m_rates[size_t(rate)].capability);
  VIDEOINFOHEADER* vih =
      cap && SUCCEEDED(LoadTypeToApply(*cap)) ? VideoHeaderOf(m_mtApply) : nullptr;
  if (!vih) {
    ShowPageMessage(campages::kMsgSetFormatFailed);
    return;
  }
  // Must follow LoadTypeToApply, which replaces m_mtApply. The field counts units of 100 ns, so
  // 30000 millihertz, or 30 frames a second, comes to about 333333.
  vih->AvgTimePerFrame = iidc::FrameIntervalOf(m_rates[size_t(rate)].millihertz);
  if (FAILED(m_pStreamConfig->SetFormat(&m_mtApply)))
    ShowPageMessage(campages::kMsgSetFormatFailed);
}

// ---- memory channels and the camera's own format registers ----

void CStreamControlPage::FillMemoryChannels() {
  campages::CameraDriver driver(m_pPropertySet.Get());
  const uint32_t highest = campages::MemoryChannelCount(driver);
  if (highest == 0) {
    FillList(m_hwnd, IDC_MEMORY_CHANNEL, {}, -1);
    for (int id : {IDC_MEMORY_CHANNEL, IDC_MEMORY_LOAD, IDC_MEMORY_SAVE})
      EnableControl(m_hwnd, id, false);
    return;
  }
  // The position in this list is passed on as the channel number when loading or saving, so the
  // labels must stay in channel order.
  FillList(m_hwnd, IDC_MEMORY_CHANNEL, campages::MemoryChannelLabels(highest), 0);
}

void CStreamControlPage::LoadMemoryChannel() {
  campages::CameraDriver driver(m_pPropertySet.Get());
  const int channel = ListSelection(m_hwnd, IDC_MEMORY_CHANNEL);
  // A non-null result is the text of a failure; the lists and the pin's format then stay as they
  // were. No selection (-1) counts as channel 0.
  const char* message = campages::LoadMemoryChannel(driver, channel > 0 ? channel : 0);
  if (message) {
    ShowPageMessage(message);
    return;
  }
  Sleep(kChannelSettleMs);
  // Has to precede ApplyRate, which applies whatever the lists select. If the channel holds
  // Format_7, the rate list ends up empty and ApplyRate does nothing.
  ReadCameraFormat();
  // The pin streams what the channel holds.
  ApplyRate();
}

void CStreamControlPage::SaveMemoryChannel() {
  // The page's selection goes to the camera's registers before the save command, with a pause
  // between them for the camera to settle.
  WriteFormatRegisters();
  Sleep(kChannelSettleMs);
  campages::CameraDriver driver(m_pPropertySet.Get());
  const int channel = ListSelection(m_hwnd, IDC_MEMORY_CHANNEL);
  ShowPageMessage(campages::SaveMemoryChannel(driver, channel > 0 ? channel : 0));
  // Holds the dialog's thread, so no further command is handled before the camera has settled.
  Sleep(kChannelSettleMs);
}

void CStreamControlPage::WriteFormatRegisters() {
  campages::FormatSelection selection;
  selection.cap = SelectedCapability();
  // Both conditions are needed, since m_bFormat7 alone does not prove that a resolution is still
  // selected.
  selection.format7 = selection.cap && m_bFormat7;
  if (selection.format7) ApplyFormat7();
  const int rate = ListSelection(m_hwnd, IDC_FRAME_RATE);
  if (rate >= 0 && size_t(rate) < m_rates.size())
    selection.millihertz = m_rates[size_t(rate)].millihertz;
  campages::CameraDriver driver(m_pPropertySet.Get());
  // The qualified name calls the free function that works on the driver, not this method again.
  campages::WriteFormatRegisters(driver, selection);
}

void CStreamControlPage::ReadCameraFormat() {
  campages::CameraDriver driver(m_pPropertySet.Get());
  const campages::CameraFormat found = campages::ReadCameraFormat(driver);
  if (found.format7) m_selector = found.selector;
  // With no matching entry the first one is selected, so every list keeps a valid selection.
  campages::SelectListEntry(m_hwnd, IDC_VIDEO_FORMAT, iidc::FindFormat(m_formats, found.format));
  // Rebuilds the resolutions for the format just selected; the search that follows must run over
  // this new list.
  FillResolutionList();
  campages::SelectListEntry(m_hwnd, IDC_RESOLUTION,
                            iidc::FindResolution(m_resolutions, found.format7, found.size));
  // The rates were just filled for the first resolution and are filled again for the one selected
  // now.
  FillRateList();
  if (m_bFormat7) return;
  campages::SelectListEntry(m_hwnd, IDC_FRAME_RATE, iidc::FindRate(m_rates, found.millihertz));
}

// ---- the Format_7 group ----

void CStreamControlPage::ShowFormat7() {
  const iidc::StreamCapability* cap = SelectedCapability();
  if (!cap) return;
  LoadTypeToApply(*cap);
  m_selector = iidc::SelectorOf(*cap);
  campages::CameraDriver driver(m_pPropertySet.Get());
  // ReadFormat7 takes no mode, so the mode must be selected before the record is read.
  driver.SelectFormat7Mode(m_selector);
  driver.ReadFormat7(m_format7);
  // Replaces the whole area, so coordinates edited but not yet applied are dropped.
  m_area = campages::ViewAreaFromRecord(m_format7);

  SetControlText(m_hwnd, IDC_F7_MAX_WIDTH, campages::FormatDecimal(m_area.maxWidth));
  SetControlText(m_hwnd, IDC_F7_MAX_HEIGHT, campages::FormatDecimal(m_area.maxHeight));
  SetControlText(m_hwnd, IDC_F7_UNIT_WIDTH, campages::FormatDecimal(m_area.unitWidth));
  SetControlText(m_hwnd, IDC_F7_UNIT_HEIGHT, campages::FormatDecimal(m_area.unitHeight));
  struct Range {
    int trackbar, upDown;
    int32_t maximum;
  };
  const Range ranges[] = {
      {IDC_F7_START_H_TRACK, IDC_F7_START_H_SPIN, m_area.maxWidth},
      {IDC_F7_END_H_TRACK, IDC_F7_END_H_SPIN, m_area.maxWidth},
      {IDC_F7_START_V_TRACK, IDC_F7_START_V_SPIN, m_area.maxHeight},
      {IDC_F7_END_V_TRACK, IDC_F7_END_V_SPIN, m_area.maxHeight},
  };
  for (const Range& r : ranges) {
    // FALSE holds back the redraw until the maximum is set as well.
    SendDlgItemMessageW(m_hwnd, r.trackbar, TBM_SETRANGEMIN, FALSE, 0);
    SendDlgItemMessageW(m_hwnd, r.trackbar, TBM_SETRANGEMAX, TRUE, r.maximum);
    SendDlgItemMessageW(m_hwnd, r.upDown, UDM_SETRANGE32, 0, r.maximum);
  }
  // Positions come after the ranges because a trackbar clips a new position to its current range.
  for (campages::ViewField field : {campages::ViewField::kStartH, campages::ViewField::kStartV,
                                    campages::ViewField::kEndH, campages::ViewField::kEndV})
    ShowViewField(field);
  SetControlText(m_hwnd, IDC_F7_UNIT_PACKET, campages::FormatDecimal(m_area.unitPacket));
  SetControlText(m_hwnd, IDC_F7_MAX_PACKET, campages::FormatDecimal(m_area.maxPacket));
  SetControlText(m_hwnd, IDC_F7_PACKET_EDIT, campages::FormatDecimal(m_area.bytesPerPacket));
  // The slider starts at one packet unit rather than at 0, which keeps a packet size of zero out
  // of its reach.
  SendDlgItemMessageW(m_hwnd, IDC_F7_PACKET_TRACK, TBM_SETRANGEMIN, FALSE, m_area.unitPacket);
  SendDlgItemMessageW(m_hwnd, IDC_F7_PACKET_TRACK, TBM_SETRANGEMAX, TRUE, m_area.maxPacket);
  SendDlgItemMessageW(m_hwnd, IDC_F7_PACKET_TRACK, TBM_SETPOS, TRUE, m_area.bytesPerPacket);
  ShowImageSize();
}

// Changes the area on the page only; nothing is sent to the camera until ApplyFormat7 runs.
void CStreamControlPage::OnViewAreaChanged(int id) {
  const campages::ViewAreaControl* control = campages::FindViewAreaControl(id);
  if (!control) return;
  int32_t value = 0;
  switch (control->source) {
    case campages::ValueSource::kEdit:
      value = campages::ParseDecimal(ControlText(m_hwnd, id));
      break;
    case campages::ValueSource::kUpDown:
      value = int32_t(SendDlgItemMessageW(m_hwnd, id, UDM_GETPOS32, 0, 0));
      break;
    case campages::ValueSource::kTrackbar:
      value =
          campages::TrackbarValue(id, int32_t(SendDlgItemMessageW(m_hwnd, id, TBM_GETPOS, 0, 0)));
      break;
  }
  const campages::ViewAreaChange change = campages::ChangeViewArea(m_area, control->field, value);
  // Stays set through later coordinate changes, until ApplyFormat7 has used the typed size.
  if (change.packetEdited) m_bPacketEdited = true;
  ShowPageMessage(change.message);
  // Rewrites the edit, up-down and trackbar from m_area, so that the two the user did not touch
  // follow the third.
  if (change.stored) ShowViewField(control->field);
  if (change.refreshSize) ShowImageSize();
}

// Sends the area to the camera, commits a packet size, then gives the pin a media type built from
// the values read back rather than from those requested.
HRESULT CStreamControlPage::ApplyFormat7() {
  const iidc::StreamCapability* cap = SelectedCapability();
  if (!cap || !m_pStreamConfig) return E_UNEXPECTED;
  LoadTypeToApply(*cap);
  campages::FillFormat7Record(m_area, m_format7);
  campages::CameraDriver driver(m_pPropertySet.Get());
  driver.SelectFormat7Mode(iidc::SelectorOf(*cap));
  driver.WriteFormat7(m_format7);
  int32_t typedPacket = 0;
  // A typed size is taken from the edit now, because ShowFormat7 overwrites that text below.
  // Otherwise the record is read again after the write, so the choice rests on the driver's values
  // for the new area.
  if (m_bPacketEdited) {
    typedPacket = campages::ParseDecimal(ControlText(m_hwnd, IDC_F7_PACKET_EDIT));
  } else {
    driver.ReadFormat7(m_format7);
  }
  m_format7.dwBytesPerPacket =
      uint32_t(campages::BytesPerPacketToCommit(m_bPacketEdited, typedPacket, m_format7));
  m_bPacketEdited = false;
  driver.CommitFormat7(m_format7);
  // Reads the area back, so the controls and the stream size below follow what the driver reports
  // after the commit.
  ShowFormat7();
  if (FAILED(driver.ReadFormat7(m_format7))) ShowPageMessage(campages::kMsgSetFormatFailed);
  // Taken only after ShowFormat7, which loads m_mtApply afresh; changes made earlier would be
  // lost.
  VIDEOINFOHEADER* vih = VideoHeaderOf(m_mtApply);
  if (!vih) return E_UNEXPECTED;
  const campages::Format7Stream stream = campages::StreamOfFormat7(m_area, m_format7);
  vih->AvgTimePerFrame = stream.AvgTimePerFrame;
  vih->dwBitRate = stream.dwBitRate;
  // Source, target and bitmap must describe the same image size. For a width of 640, both right
  // edges and biWidth become 640.
  vih->rcSource.right = vih->rcTarget.right = stream.width;
  vih->rcSource.bottom = vih->rcTarget.bottom = stream.height;
  vih->bmiHeader.biWidth = stream.width;
  vih->bmiHeader.biHeight = stream.height;
  return m_pStreamConfig->SetFormat(&m_mtApply);
}

// ---- helpers ----

const iidc::StreamCapability* CStreamControlPage::SelectedCapability() const {
  const int resolution = ListSelection(m_hwnd, IDC_RESOLUTION);
  if (resolution < 0 || size_t(resolution) >= m_resolutions.size()) return nullptr;
  return m_capabilities.At(m_resolutions[size_t(resolution)].capability);
}

void CStreamControlPage::RefreshCurrentType() {
  // Reset first, so a failed GetFormat leaves no outdated type behind. Header pointers taken from
  // m_mtCurrent earlier must not be used after this.
  m_mtCurrent.Reset();
  AM_MEDIA_TYPE* pmt = nullptr;
  if (m_pStreamConfig && SUCCEEDED(m_pStreamConfig->GetFormat(&pmt)) && pmt) {
    m_mtCurrent.Set(*pmt);
    // GetFormat allocates the type and leaves it to the caller to free.
    DeleteMediaType(pmt);
  }
}

HRESULT CStreamControlPage::LoadTypeToApply(const iidc::StreamCapability& cap) {
  if (!m_pStreamConfig) return E_UNEXPECTED;
  AM_MEDIA_TYPE* pmt = nullptr;
  // GetStreamCaps requires this buffer, but only the media type is used.
  VIDEO_STREAM_CONFIG_CAPS caps = {};
  HRESULT hr = m_pStreamConfig->GetStreamCaps(cap.index, &pmt, reinterpret_cast<BYTE*>(&caps));
  // Success without a type is turned into an error, so callers never take an old m_mtApply for a
  // fresh one.
  if (!pmt) return FAILED(hr) ? hr : E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = m_mtApply.Set(*pmt);
  DeleteMediaType(pmt);
  return hr;
}

void CStreamControlPage::EnableFormat7Controls(bool enable) {
  // The two packet limits stay disabled even in Format_7, as they are only displayed.
  for (int id : kFormat7Controls)
    EnableControl(m_hwnd, id, enable && id != IDC_F7_MAX_PACKET && id != IDC_F7_UNIT_PACKET);
}

void CStreamControlPage::ShowViewField(campages::ViewField field) {
  const ViewFieldControls controls = ControlsOf(field);
  const int32_t value = FieldValue(m_area, field);
  // Setting the text raises EN_CHANGE, which the page does not handle, so showing a value does not
  // start another change.
  SetControlText(m_hwnd, controls.edit, campages::FormatDecimal(value));
  if (controls.upDown) SendDlgItemMessageW(m_hwnd, controls.upDown, UDM_SETPOS32, 0, value);
  if (controls.trackbar) SendDlgItemMessageW(m_hwnd, controls.trackbar, TBM_SETPOS, TRUE, value);
}

void CStreamControlPage::ShowImageSize() {
  // The page only writes these two controls, so this must be called after each change of the area
  // that affects its size.
  SetControlText(m_hwnd, IDC_F7_WIDTH, campages::FormatDecimal(m_area.Width()));
  SetControlText(m_hwnd, IDC_F7_HEIGHT, campages::FormatDecimal(m_area.Height()));
}
