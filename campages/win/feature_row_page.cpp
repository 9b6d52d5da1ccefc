/*
 * Moves feature values between the camera, the shared row records and the dialog's controls. A
 * user's action finds its row, takes the control's state, then holds the shared records while the
 * row logic talks to the camera and decides the outcome. The hold ends before the outcome is
 * shown, because a message box may wait for the user. White balance is handled apart from the
 * table rows, since it has two trackbars and a style of its own.
 */
#include "feature_row_page.h"

#include <commctrl.h>

#include <optional>

#include "page_controls.h"
#include "resource.h"

namespace campages {

namespace {

// The view the row logic decided, on the row's controls.
void Show(HWND hwnd, const FeatureRowControls& row, bool whiteBalance, const FeatureRowView& view) {
  // The second entries are the blue controls, used for white balance alone; the row's own trackbar
  // and edit are then the red ones.
  const int trackbars[2] = {row.trackbar, IDC_WB_BLUE_TRACK};
  const int edits[2] = {row.edit, IDC_WB_BLUE_EDIT};
  for (int i = 0; i < (whiteBalance ? 2 : 1); ++i) {
    EnableControl(hwnd, trackbars[i], view.trackbarEnabled);
    // Without values the range, position and text stay as they are. The loop goes on, so the blue
    // trackbar still gets its enabled state.
    if (!view.showValues) continue;
    const TrackbarView& t = view.trackbars[i];
    HWND trackbar = GetDlgItem(hwnd, trackbars[i]);
    // The range comes before the position because a trackbar clips the position to its current
    // range: going from 0..100 to 200..400, a position of 300 set first would end up at 100. The
    // last message asks for the redraw.
    SendMessageW(trackbar, TBM_SETRANGEMIN, FALSE, t.rangeMin);
    SendMessageW(trackbar, TBM_SETRANGEMAX, FALSE, t.rangeMax);
    SendMessageW(trackbar, TBM_SETPOS, TRUE, t.position);
    SetControlText(hwnd, edits[i], view.valueTexts[i]);
  }
  // An empty optional leaves the control's present state alone.
  if (view.autoEnabled) EnableControl(hwnd, row.autoBox, *view.autoEnabled);
  if (view.autoChecked) SetControlChecked(hwnd, row.autoBox, *view.autoChecked);
  if (view.onePushEnabled) EnableControl(hwnd, IDC_WB_ONE_PUSH, *view.onePushEnabled);
  SetControlText(hwnd, row.minStatic, view.minText);
  SetControlText(hwnd, row.maxStatic, view.maxText);
}

// What a user's action on a row comes to, decided while the rows are held and shown after,
// so that no message box waits with the rows held.
struct RowOutcome {
  // Null until a row has matched, which the callers use as their test for "found". It points into
  // the row tables, so these must outlive the outcome.
  const FeatureRowControls* row = nullptr;
  RowStyle style = RowStyle::kCameraControl;
  FeatureAction action;
  std::optional<FeatureRowView> view;
};

RowOutcome Decided(const FeatureRowControls& row, RowStyle style, FeatureRow& record,
                   const FeatureAction& action) {
  RowOutcome outcome{&row, style, action, std::nullopt};
  // Works on the shared record, so Decided has to be called while the rows are held; the resulting
  // view is a copy that can be shown later.
  if (action.refresh) outcome.view = RefreshFeatureRow(record, style);
  return outcome;
}

void ShowOutcome(HWND hwnd, const RowOutcome& outcome) {
  // The view comes second, so its text replaces this one if both are given. The message comes
  // last, when the controls already show the result.
  if (outcome.action.valueText) SetControlText(hwnd, outcome.row->edit, *outcome.action.valueText);
  if (outcome.view)
    Show(hwnd, *outcome.row, outcome.style == RowStyle::kWhiteBalance, *outcome.view);
  ShowPageMessage(outcome.action.message);
}

int32_t Position(HWND hwnd, int trackbar) {
  return int32_t(SendDlgItemMessageW(hwnd, trackbar, TBM_GETPOS, 0, 0));
}

}  // namespace

// Keeps the pointer and does not copy the table, so rows must outlive the set.
FeatureRowSet::FeatureRowSet(const FeatureRowControls* rows, size_t count, RowStyle style,
                             bool whiteBalance)
    : m_rows(rows), m_count(count), m_style(style), m_bWhiteBalance(whiteBalance) {}

void FeatureRowSet::ReadAllFeatures(HWND hwnd, FeatureBus& bus, CameraState& camera) const {
  // One hold covers the whole pass, so no other page changes a record between its reload and its
  // display. Show opens no message box, so it may run under the hold.
  CameraState::HeldRows records = camera.HoldRows();
  for (size_t i = 0; i < m_count; ++i) {
    const FeatureRowControls& row = m_rows[i];
    ReloadFeatureRow(bus, row.featureId, records[row.featureId]);
    Show(hwnd, row, false, RefreshFeatureRow(records[row.featureId], m_style));
  }
  if (!m_bWhiteBalance) return;
  FeatureRow& balance = records[kWhiteBalanceRow.featureId];
  ReloadFeatureRow(bus, kWhiteBalanceRow.featureId, balance);
  Show(hwnd, kWhiteBalanceRow, true, RefreshFeatureRow(balance, RowStyle::kWhiteBalance));
}

bool FeatureRowSet::OnTrackbarReleased(HWND hwnd, FeatureBus& bus, CameraState& camera,
                                       int trackbarId) const {
  RowOutcome outcome;
  if (m_bWhiteBalance &&
      (trackbarId == kWhiteBalanceRow.trackbar || trackbarId == IDC_WB_BLUE_TRACK)) {
    const int32_t red = Position(hwnd, kWhiteBalanceRow.trackbar);
    const int32_t blue = Position(hwnd, IDC_WB_BLUE_TRACK);
    CameraState::HeldRows records = camera.HoldRows();
    FeatureRow& balance = records[kWhiteBalanceRow.featureId];
    outcome = Decided(kWhiteBalanceRow, RowStyle::kWhiteBalance, balance,
                      OnWhiteBalanceReleased(bus, balance, red, blue));
  }
  // Skipped when white balance has already matched, and ended by the first matching row. The hold
  // taken inside ends with the iteration, before ShowOutcome.
  for (size_t i = 0; i < m_count && !outcome.row; ++i) {
    const FeatureRowControls& row = m_rows[i];
    if (row.trackbar != trackbarId) continue;
    const int32_t position = Position(hwnd, row.trackbar);
    CameraState::HeldRows records = camera.HoldRows();
    FeatureRow& record = records[row.featureId];
    // The namespace must be spelled out, as the member function of the same name hides the free
    // one.
    outcome = Decided(row, m_style, record,
                      campages::OnTrackbarReleased(bus, row.featureId, record, position, m_style));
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
    if (m_rows[i].autoBox == autoId) row = &m_rows[i];
  if (!row && m_bWhiteBalance && autoId == kWhiteBalanceRow.autoBox) {
    row = &kWhiteBalanceRow;
    style = RowStyle::kWhiteBalance;
  }
  if (!row) return false;
  // The box has already changed when the click arrives, so this is the new state that the user
  // wants.
  const bool checked = IsControlChecked(hwnd, autoId);
  RowOutcome outcome;
  {
    CameraState::HeldRows records = camera.HoldRows();
    FeatureRow& record = records[row->featureId];
    outcome = Decided(*row, style, record,
                      campages::OnAutoClicked(bus, row->featureId, record, checked, style));
  }
  ShowOutcome(hwnd, outcome);
  return true;
}

void FeatureRowSet::OnOnePush(HWND hwnd, FeatureBus& bus, CameraState& camera) const {
  const uint32_t id = kWhiteBalanceRow.featureId;
  const char* failure = nullptr;
  {
    CameraState::HeldRows records = camera.HoldRows();
    // The rows are held for the start and again for the reading, but not during the message or the
    // wait, so other users of the records are not blocked meanwhile.
    failure = StartOnePush(bus, records[id]);
  }
  ShowPageMessage(failure);
  Sleep(200);  // the camera's adjustment runs meanwhile
  FeatureRowView view;
  {
    CameraState::HeldRows records = camera.HoldRows();
    // Read back even if the start failed, so the controls show what the record holds after the
    // attempt.
    ReadFeatureRow(bus, id, records[id]);
    view = RefreshFeatureRow(records[id], RowStyle::kWhiteBalance);
  }
  Show(hwnd, kWhiteBalanceRow, true, view);
}

void FeatureRowSet::ResetToDefaults(HWND hwnd, RegisterBus& registers, FeatureBus& bus,
                                    CameraState& camera) const {
  // The defaults go through the registers and bypass the row records, so all rows are read again
  // afterwards.
  campages::ResetToDefaults(registers);
  ReadAllFeatures(hwnd, bus, camera);
}

}  // namespace campages
