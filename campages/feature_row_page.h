// The feature rows on a page's dialog: the module-wide records, shown and changed through the
// portable row logic. Both camera pages use it, each with its own rows and row style.
#pragma once

#include <windows.h>

#include <cstddef>

#include "camera_bus.h"
#include "feature_row.h"
#include "trigger.h"

namespace campages {

// Module-wide: every open page of the module shares these, by feature id.
FeatureRow& ModuleFeatureRow(uint32_t featureId);
// Set by each activation of the camera control page.
CameraVersion& ModuleCameraVersion();

// The pages' message box (no owner, no caption, OK only); null shows nothing.
void ShowPageMessage(const char* text);

class FeatureRowSet {
 public:
  // The page's ordinary rows in reading order, their style, and whether the white balance
  // pair follows them.
  FeatureRowSet(const FeatureRowControls* rows, size_t count, RowStyle style, bool bWhiteBalance);

  // Reads every row afresh and shows it.
  void ReadAllFeatures(HWND hwnd, FeatureBus& bus) const;
  // Each returns false when the control belongs to no row.
  bool OnTrackbarReleased(HWND hwnd, FeatureBus& bus, int trackbarId) const;
  bool OnAutoClicked(HWND hwnd, FeatureBus& bus, int autoId) const;
  // "One Push" of the white balance: starts it, waits 200 ms, shows what the camera reports.
  void OnOnePush(HWND hwnd, FeatureBus& bus) const;
  // "Default": the camera's initialize register, then every row read again.
  void ResetToDefaults(HWND hwnd, RegisterBus& registers, FeatureBus& bus) const;

 private:
  void Refresh(HWND hwnd, const FeatureRowControls& row, RowStyle style) const;
  void Finish(HWND hwnd, const FeatureRowControls& row, RowStyle style,
              const FeatureAction& action) const;

  const FeatureRowControls* m_rows;
  size_t m_count;
  RowStyle m_style;
  bool m_bWhiteBalance;
};

}  // namespace campages
