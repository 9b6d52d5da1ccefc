// How the pages' portable logic reaches the camera: register and feature access as the
// driver offers them. The Windows pages implement these over IKsPropertySet; tests over a fake.
#pragma once

#include <cstdint>

#include "driver_records.h"

namespace campages {

class RegisterBus {
 public:
  // The driver reports nothing useful for register accesses; a read gives what came back.
  virtual uint32_t ReadRegister(uint32_t address) = 0;
  virtual void WriteRegister(uint32_t address, uint32_t value) = 0;

 protected:
  ~RegisterBus() = default;
};

class FeatureBus {
 public:
  // True only when the driver answered exactly S_OK; the record counts only then.
  virtual bool GetFeature(uint32_t id, iidc::CameraFeatureRecord& record) = 0;
  // The driver's HRESULT; negative is a failure.
  virtual int32_t SetFeature(uint32_t id, const iidc::CameraFeatureRecord& record) = 0;

 protected:
  ~FeatureBus() = default;
};

}  // namespace campages
