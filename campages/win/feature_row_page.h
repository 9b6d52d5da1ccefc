// The feature rows on a page's dialog, shown and changed through the portable row logic over
// the camera's shared rows. Both camera pages use it, each with its own rows and row style.
#pragma once

#include <windows.h>

#include <cstddef>

#include "camera_bus.h"
#include "camera_state.h"
#include "feature_row.h"

namespace campages {

class FeatureRowSet {
 public:
  // The page's ordinary rows in reading order, their style, and whether the white balance
  // pair follows them.
  FeatureRowSet(const FeatureRowControls* rows, size_t count, RowStyle style, bool whiteBalance);

  // Each works on the camera's rows, held meanwhile. The driver never calls back into a page.
  // Reads every row afresh and shows it.
  void ReadAllFeatures(HWND hwnd, FeatureBus& bus, CameraState& camera) const;
  // Each returns false when the control belongs to no row.
  bool OnTrackbarReleased(HWND hwnd, FeatureBus& bus, CameraState& camera, int trackbarId) const;
  bool OnAutoClicked(HWND hwnd, FeatureBus& bus, CameraState& camera, int autoId) const;
  // "One Push" of the white balance: starts it, waits 200 ms, shows what the camera reports.
  void OnOnePush(HWND hwnd, FeatureBus& bus, CameraState& camera) const;
  // "Default": the camera's initialize register, then every row read again.
  void ResetToDefaults(HWND hwnd, RegisterBus& registers, FeatureBus& bus,
                       CameraState& camera) const;

 private:
  const FeatureRowControls* m_rows;
  size_t m_count;
  RowStyle m_style;
  bool m_bWhiteBalance;
};

}  // namespace campages
