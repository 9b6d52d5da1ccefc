// The camera driver's two property sets, reached through the capture filter's IKsPropertySet.
// Every call passes one buffer as both instance and property data; the records' first 24
// bytes belong to the driver.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "camera_bus.h"
#include "driver_records.h"

namespace campages {

// Does not own the property set; every call on a null one fails (E_POINTER, reads give 0).
// Failed calls are traced (dshowbase/trace.h), results unchanged.
class CameraDriver : public RegisterBus, public FeatureBus {
 public:
  explicit CameraDriver(IKsPropertySet* propertySet) : m_pPropertySet(propertySet) {}

  // The driver's HRESULT; record is changed only on exactly S_OK.
  HRESULT GetFeatureRecord(uint32_t id, iidc::CameraFeatureRecord& record);
  // Sends minimum, maximum, value and flags (+24 .. +36).
  HRESULT SetFeatureRecord(uint32_t id, const iidc::CameraFeatureRecord& record);
  HRESULT SetFeature(uint32_t id, int32_t value, uint32_t flags);

  // FeatureBus
  bool GetFeature(uint32_t id, iidc::CameraFeatureRecord& record) override;
  int32_t SetFeature(uint32_t id, const iidc::CameraFeatureRecord& record) override;

  // RegisterBus: the address is set, then the value got or set; results are not reported.
  uint32_t ReadRegister(uint32_t address) override;
  void WriteRegister(uint32_t address, uint32_t value) override;

  // Precedes each of the three below.
  HRESULT SelectFormat7Mode(const iidc::Format7Selector& selector);
  // The camera's Format_7 parameters into record.
  HRESULT ReadFormat7(iidc::Format7Record& record);
  HRESULT WriteFormat7(const iidc::Format7Record& record);
  // The camera takes the parameters written last.
  HRESULT CommitFormat7(const iidc::Format7Record& record);

 private:
  HRESULT Set(const iidc::Guid& set, uint32_t id, void* pData, DWORD cb);
  HRESULT Get(const iidc::Guid& set, uint32_t id, void* pData, DWORD cb);
  // A Format_7 record to the register set's property id; a failure is traced as operation.
  HRESULT SetFormat7Record(uint32_t id, const char* operation, const iidc::Format7Record& record);

  IKsPropertySet* m_pPropertySet;
};

}  // namespace campages
