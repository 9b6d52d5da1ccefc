// What the pages of one camera share: its feature rows (every open page of the camera shows
// and writes the same records) and the version its camera control page found at activation.
// Pages of different cameras share nothing. Pages may run on several window threads, so the
// rows are reached only while held; the thread holding them may take them again (a driver
// call that waits may let the thread's window messages in).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "feature_row.h"
#include "trigger.h"

namespace campages {

class CameraState {
 public:
  // The rows by feature id, held for as long as this lives.
  class HeldRows {
   public:
    FeatureRow& operator[](uint32_t featureId) { return m_pRows[featureId % kFeatureRows]; }

   private:
    friend class CameraState;
    explicit HeldRows(CameraState& state) : m_hold(state.m_csRows), m_pRows(state.m_rows) {}
    std::unique_lock<std::recursive_mutex> m_hold;
    FeatureRow* m_pRows;
  };

  HeldRows HoldRows() { return HeldRows(*this); }
  CameraVersion Version() const { return m_version.load(); }
  void SetVersion(CameraVersion version) { m_version.store(version); }

 private:
  static constexpr uint32_t kFeatureRows = 16;  // CameraFeatureId 0..15

  std::recursive_mutex m_csRows;
  FeatureRow m_rows[kFeatureRows];
  std::atomic<CameraVersion> m_version{CameraVersion::k131};
};

// The state of the camera known by this key (the identity of its driver object), shared by
// everyone who holds it; once nobody does, the camera starts afresh.
std::shared_ptr<CameraState> CameraStateOf(const void* camera);

}  // namespace campages
