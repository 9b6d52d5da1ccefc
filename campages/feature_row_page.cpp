/*
 * Moves camera features between a dialog's controls, the camera and the records that the camera's
 * open pages share. A user action runs in a fixed order: read the control, hold the rows, let the
 * portable row logic talk to the camera and decide a view, release the rows, then update the
 * dialog. Rows are released first because a message box may wait for the user, and pages on other
 * threads need the same records. A full reload instead shows each row while still holding them.
 */
#include "feature_row_page.h"

#include <commctrl.h>

#include <optional>

#include "page_controls.h"
#include "resource.h"

namespace campages {

namespace {

// The view the row logic decided, on the row's controls.
void Show(HWND hwnd, const FeatureRowControls& row, bool bWhiteBalance,
          const FeatureRowView& view) {
  // Index 0 is the row's own pair of controls and index 1 the blue pair, which is reached only for
  // the white balance.
  const int trackbars[2] = {row.nTrackbar, IDC_WB_BLUE_TRACK};
  const int edits[2] = {row.nEdit, IDC_WB_BLUE_EDIT};
  for (int i = 0; i < (bWhiteBalance ? 2 : 1); ++i) {
    EnableControl(hwnd, trackbars[i], view.bTrackbarEnabled);
    // An invalid row still has its trackbars enabled or disabled, but keeps its old positions and
    // numbers.
    if (!view.bShowValues) continue;
    const TrackbarView& t = view.trackbars[i];
    HWND trackbar = GetDlgItem(hwnd, trackbars[i]);
    // The range goes in before the position, because a trackbar clamps a new position to its
    // current range. Only the last message asks for a redraw.
    SendMessageW(trackbar, TBM_SETRANGEMIN, FALSE, t.nRangeMin);
    SendMessageW(trackbar, TBM_SETRANGEMAX, FALSE, t.nRangeMax);
    SendMessageW(trackbar, TBM_SETPOS, TRUE, t.nPosition);
    SetControlText(hwnd, edits[i], view.valueTexts[i]);
  }
  // An unset optional leaves the control as it is, so it must be tested before it is dereferenced.
  if (view.autoEnabled) EnableControl(hwnd, row.nAuto, *view.autoEnabled);
  if (view.autoChecked) SetControlChecked(hwnd, row.nAuto, *view.autoChecked);
  if (view.onePushEnabled) EnableControl(hwnd, IDC_WB_ONE_PUSH, *view.onePushEnabled);
  SetControlText(hwnd, row.nMinStatic, view.minText);
  SetControlText(hwnd, row.nMaxStatic, view.maxText);
}

// What a user's action on a row comes to, decided while the rows are held and shown after,
// so that no message box waits with the rows held.
struct RowOutcome {
  // Null means that no row matched; otherwise it points into a row table and is not owned.
  const FeatureRowControls* row = nullptr;
  RowStyle style = RowStyle::kCameraControl;
  FeatureAction action;
  std::optional<FeatureRowView> view;
};

// Call with the rows held: the refresh writes to the record as well as reading it. The action has
// already run as an argument, so the view shows its result.
RowOutcome Decided(const FeatureRowControls& row, RowStyle style, FeatureRow& record,
                   const FeatureAction& action) {
  RowOutcome outcome{&row, style, action, std::nullopt};
  if (action.bRefresh) outcome.view = RefreshFeatureRow(record, style);
  return outcome;
}

void ShowOutcome(HWND hwnd, const RowOutcome& outcome) {
  // The action's text goes in first, so a view with values overwrites it.
  if (outcome.action.valueText) SetControlText(hwnd, outcome.row->nEdit, *outcome.action.valueText);
  if (outcome.view)
    Show(hwnd, *outcome.row, outcome.style == RowStyle::kWhiteBalance, *outcome.view);
  ShowPageMessage(outcome.action.message);
}

int32_t Position(HWND hwnd, int trackbar) {
  return int32_t(SendDlgItemMessageW(hwnd, trackbar, TBM_GETPOS, 0, 0));
}

}  // namespace

// The table is kept by pointer, not copied, so it must outlive this set.
FeatureRowSet::FeatureRowSet(const FeatureRowControls* rows, size_t count, RowStyle style,
                             bool bWhiteBalance)
    : m_rows(rows), m_count(count), m_style(style), m_bWhiteBalance(bWhiteBalance) {}

void FeatureRowSet::ReadAllFeatures(HWND hwnd, FeatureBus& bus, CameraState& camera) const {
  CameraState::HeldRows records = camera.HoldRows();
  for (size_t i = 0; i < m_count; ++i) {
    const FeatureRowControls& row = m_rows[i];
    ReloadFeatureRow(bus, row.nFeatureId, records[row.nFeatureId]);
    Show(hwnd, row, false, RefreshFeatureRow(records[row.nFeatureId], m_style));
  }
  if (!m_bWhiteBalance) return;
  FeatureRow& balance = records[kWhiteBalanceRow.nFeatureId];
  ReloadFeatureRow(bus, kWhiteBalanceRow.nFeatureId, balance);
  Show(hwnd, kWhiteBalanceRow, true, RefreshFeatureRow(balance, RowStyle::kWhiteBalance));
}

bool FeatureRowSet::OnTrackbarReleased(HWND hwnd, FeatureBus& bus, CameraState& camera,
                                       int trackbarId) const {
  RowOutcome outcome;
  if (m_bWhiteBalance &&
      (trackbarId == kWhiteBalanceRow.nTrackbar || trackbarId == IDC_WB_BLUE_TRACK)) {
    // Both positions are read whichever trackbar was released, because the camera takes one
    // combined value: red 0x20 with blue 0x30 makes 0x00300020.
    const int32_t red = Position(hwnd, kWhiteBalanceRow.nTrackbar);
    const int32_t blue = Position(hwnd, IDC_WB_BLUE_TRACK);
    CameraState::HeldRows records = camera.HoldRows();
    FeatureRow& balance = records[kWhiteBalanceRow.nFeatureId];
    outcome = Decided(kWhiteBalanceRow, RowStyle::kWhiteBalance, balance,
                      OnWhiteBalanceReleased(bus, balance, red, blue));
  }
  // Skipped when the white balance has already set the row.
  for (size_t i = 0; i < m_count && !outcome.row; ++i) {
    const FeatureRowControls& row = m_rows[i];
    if (row.nTrackbar != trackbarId) continue;
    const int32_t position = Position(hwnd, row.nTrackbar);
    CameraState::HeldRows records = camera.HoldRows();
    FeatureRow& record = records[row.nFeatureId];
    // The qualified name is needed because this method hides the free function of the same name.
    outcome = Decided(row, m_style, record,
                      campages::OnTrackbarReleased(bus, row.nFeatureId, record, position, m_style));
  }
  if (!outcome.row) return false;
  ShowOutcome(hwnd, outcome);
  return true;
}

bool FeatureRowSet::OnAutoClicked(HWND hwnd, FeatureBus& bus, CameraState& camera,
                                  int autoId) const {
  const FeatureRowControls* row = nullptr;
  RowStyle style = m_style;
  for (size_t i = 0; i < m_count && !row; ++i)
    if (m_rows[i].nAuto == autoId) row = &m_rows[i];
  if (!row && m_bWhiteBalance && autoId == kWhiteBalanceRow.nAuto) {
    row = &kWhiteBalanceRow;
    style = RowStyle::kWhiteBalance;
  }
  if (!row) return false;
  const bool bChecked = IsControlChecked(hwnd, autoId);
  RowOutcome outcome;
  {
    // This block ends the hold before the outcome is shown.
    CameraState::HeldRows records = camera.HoldRows();
    FeatureRow& record = records[row->nFeatureId];
    outcome = Decided(*row, style, record,
                      campages::OnAutoClicked(bus, row->nFeatureId, record, bChecked, style));
  }
  ShowOutcome(hwnd, outcome);
  return true;
}

void FeatureRowSet::OnOnePush(HWND hwnd, FeatureBus& bus, CameraState& camera) const {
  const uint32_t id = kWhiteBalanceRow.nFeatureId;
  const char* pszFailed = nullptr;
  {
    CameraState::HeldRows records = camera.HoldRows();
    pszFailed = StartOnePush(bus, records[id]);
  }
  ShowPageMessage(pszFailed);
  // The rows are free during the wait, which also runs after a failed start.
  Sleep(200);  // the camera's adjustment runs meanwhile
  FeatureRowView view;
  {
    // Held anew, since another page may have changed the record meanwhile.
    CameraState::HeldRows records = camera.HoldRows();
    ReadFeatureRow(bus, id, records[id]);
    view = RefreshFeatureRow(records[id], RowStyle::kWhiteBalance);
  }
  Show(hwnd, kWhiteBalanceRow, true, view);
}

void FeatureRowSet::ResetToDefaults(HWND hwnd, RegisterBus& registers, FeatureBus& bus,
                                    CameraState& camera) const {
  campages::ResetToDefaults(registers);
  // The reset makes the records stale, so every row is read again.
  ReadAllFeatures(hwnd, bus, camera);
}

}  // namespace campages
