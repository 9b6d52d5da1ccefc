#include "feature_row_page.h"

#include <commctrl.h>

#include <string>

#include "msgbox.h"

namespace campages {

namespace {

FeatureRow g_rows[16];  // by CameraFeatureId
CameraVersion g_version = CameraVersion::k131;

void Enable(HWND hwnd, int id, bool enabled) {
  EnableWindow(GetDlgItem(hwnd, id), enabled ? TRUE : FALSE);
}

void SetText(HWND hwnd, int id, const std::string& text) {
  SetDlgItemTextA(hwnd, id, text.c_str());
}

// The view the row logic decided, on the row's controls.
void Show(HWND hwnd, const FeatureRowControls& row, bool bWhiteBalance,
          const FeatureRowView& view) {
  const int trackbars[2] = {row.nTrackbar, kWhiteBalanceBlueTrackbar};
  const int edits[2] = {row.nEdit, kWhiteBalanceBlueEdit};
  for (int i = 0; i < (bWhiteBalance ? 2 : 1); ++i) {
    Enable(hwnd, trackbars[i], view.bTrackbarEnabled);
    if (!view.bShowValues) continue;
    const TrackbarView& t = view.trackbars[i];
    HWND trackbar = GetDlgItem(hwnd, trackbars[i]);
    SendMessageW(trackbar, TBM_SETRANGEMIN, FALSE, t.nRangeMin);
    SendMessageW(trackbar, TBM_SETRANGEMAX, FALSE, t.nRangeMax);
    SendMessageW(trackbar, TBM_SETPOS, TRUE, t.nPosition);
    SetText(hwnd, edits[i], view.valueTexts[i]);
  }
  if (view.autoEnabled) Enable(hwnd, row.nAuto, *view.autoEnabled);
  if (view.autoChecked)
    CheckDlgButton(hwnd, row.nAuto, *view.autoChecked ? BST_CHECKED : BST_UNCHECKED);
  if (view.onePushEnabled) Enable(hwnd, kWhiteBalanceOnePush, *view.onePushEnabled);
  SetText(hwnd, row.nMinStatic, view.minText);
  SetText(hwnd, row.nMaxStatic, view.maxText);
}

int32_t Position(HWND hwnd, int trackbar) {
  return int32_t(SendDlgItemMessageW(hwnd, trackbar, TBM_GETPOS, 0, 0));
}

}  // namespace

FeatureRow& ModuleFeatureRow(uint32_t featureId) { return g_rows[featureId & 15]; }

CameraVersion& ModuleCameraVersion() { return g_version; }

void ShowPageMessage(const char* text) {
  if (!text) return;
  const std::wstring wide(text, text + std::char_traits<char>::length(text));
  PageMessageBox(wide.c_str(), MB_OK);
}

FeatureRowSet::FeatureRowSet(const FeatureRowControls* rows, size_t count, RowStyle style,
                             bool bWhiteBalance)
    : m_rows(rows), m_count(count), m_style(style), m_bWhiteBalance(bWhiteBalance) {}

void FeatureRowSet::Refresh(HWND hwnd, const FeatureRowControls& row, RowStyle style) const {
  const FeatureRowView view = RefreshFeatureRow(ModuleFeatureRow(row.nFeatureId), style);
  Show(hwnd, row, style == RowStyle::kWhiteBalance, view);
}

void FeatureRowSet::Finish(HWND hwnd, const FeatureRowControls& row, RowStyle style,
                           const FeatureAction& action) const {
  if (action.valueText) SetText(hwnd, row.nEdit, *action.valueText);
  if (action.bRefresh) Refresh(hwnd, row, style);
  ShowPageMessage(action.message);
}

void FeatureRowSet::ReadAllFeatures(HWND hwnd, FeatureBus& bus) const {
  for (size_t i = 0; i < m_count; ++i) {
    ReloadFeatureRow(bus, m_rows[i].nFeatureId, ModuleFeatureRow(m_rows[i].nFeatureId));
    Refresh(hwnd, m_rows[i], m_style);
  }
  if (!m_bWhiteBalance) return;
  ReloadFeatureRow(bus, kWhiteBalanceRow.nFeatureId, ModuleFeatureRow(kWhiteBalanceRow.nFeatureId));
  Refresh(hwnd, kWhiteBalanceRow, RowStyle::kWhiteBalance);
}

bool FeatureRowSet::OnTrackbarReleased(HWND hwnd, FeatureBus& bus, int trackbarId) const {
  if (m_bWhiteBalance &&
      (trackbarId == kWhiteBalanceRow.nTrackbar || trackbarId == kWhiteBalanceBlueTrackbar)) {
    const FeatureAction action = OnWhiteBalanceReleased(
        bus, ModuleFeatureRow(kWhiteBalanceRow.nFeatureId),
        Position(hwnd, kWhiteBalanceRow.nTrackbar), Position(hwnd, kWhiteBalanceBlueTrackbar));
    Finish(hwnd, kWhiteBalanceRow, RowStyle::kWhiteBalance, action);
    return true;
  }
  for (size_t i = 0; i < m_count; ++i) {
    const FeatureRowControls& row = m_rows[i];
    if (row.nTrackbar != trackbarId) continue;
    const FeatureAction action =
        campages::OnTrackbarReleased(bus, row.nFeatureId, ModuleFeatureRow(row.nFeatureId),
                                     Position(hwnd, row.nTrackbar), m_style);
    Finish(hwnd, row, m_style, action);
    return true;
  }
  return false;
}

bool FeatureRowSet::OnAutoClicked(HWND hwnd, FeatureBus& bus, int autoId) const {
  const FeatureRowControls* row = nullptr;
  RowStyle style = m_style;
  for (size_t i = 0; i < m_count && !row; ++i)
    if (m_rows[i].nAuto == autoId) row = &m_rows[i];
  if (!row && m_bWhiteBalance && autoId == kWhiteBalanceRow.nAuto) {
    row = &kWhiteBalanceRow;
    style = RowStyle::kWhiteBalance;
  }
  if (!row) return false;
  const bool checked = IsDlgButtonChecked(hwnd, autoId) == BST_CHECKED;
  const FeatureAction action = campages::OnAutoClicked(
      bus, row->nFeatureId, ModuleFeatureRow(row->nFeatureId), checked, style);
  Finish(hwnd, *row, style, action);
  return true;
}

void FeatureRowSet::OnOnePush(HWND hwnd, FeatureBus& bus) const {
  FeatureRow& row = ModuleFeatureRow(kWhiteBalanceRow.nFeatureId);
  ShowPageMessage(StartOnePush(bus, row));
  Sleep(200);  // the camera's adjustment runs meanwhile
  ReadFeatureRow(bus, kWhiteBalanceRow.nFeatureId, row);
  Refresh(hwnd, kWhiteBalanceRow, RowStyle::kWhiteBalance);
}

void FeatureRowSet::ResetToDefaults(HWND hwnd, RegisterBus& registers, FeatureBus& bus) const {
  campages::ResetToDefaults(registers);
  ReadAllFeatures(hwnd, bus);
}

}  // namespace campages
