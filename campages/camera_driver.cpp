/*
 * Carries feature, register and Format7 requests to the camera driver as property-set calls. Each
 * public operation fills a fixed-size record and passes it through Set or Get, which answer
 * E_POINTER while there is no property set. Plain register access takes two calls, first the
 * address and then the value, so the address last sent is state that the driver holds between
 * them.
 */
#include "camera_driver.h"

namespace campages {

// The same buffer goes out as both instance data and property data, so the driver finds the record
// in whichever of the two it reads.
HRESULT CameraDriver::Set(const iidc::Guid& set, uint32_t id, void* pData, DWORD cb) {
  if (!m_pPropertySet) return E_POINTER;
  return m_pPropertySet->Set(iidc::ToPlatformGuid<GUID>(set), id, pData, cb, pData, cb);
}

HRESULT CameraDriver::Get(const iidc::Guid& set, uint32_t id, void* pData, DWORD cb) {
  if (!m_pPropertySet) return E_POINTER;
  // What the driver says it returned is not needed: the records have fixed sizes.
  DWORD cbReturned = 0;
  return m_pPropertySet->Get(iidc::ToPlatformGuid<GUID>(set), id, pData, cb, pData, cb,
                             &cbReturned);
}

HRESULT CameraDriver::GetFeatureRecord(uint32_t id, iidc::CameraFeatureRecord& record) {
  // The driver fills a local buffer, and the caller's record changes only on exactly S_OK. Another
  // success code such as S_FALSE leaves it untouched.
  iidc::CameraFeatureRecord buffer = {};
  HRESULT hr = Get(iidc::PROPSETID_CAMERA_FEATURES, id, &buffer, sizeof buffer);
  if (hr == S_OK) record = buffer;
  return hr;
}

HRESULT CameraDriver::SetFeatureRecord(uint32_t id, const iidc::CameraFeatureRecord& record) {
  // Just these four fields are copied. Whatever else the record holds reaches the driver as zero.
  iidc::CameraFeatureRecord buffer = {};
  buffer.nMinimum = record.nMinimum;
  buffer.nMaximum = record.nMaximum;
  buffer.nValue = record.nValue;
  buffer.dwFlags = record.dwFlags;
  return Set(iidc::PROPSETID_CAMERA_FEATURES, id, &buffer, sizeof buffer);
}

HRESULT CameraDriver::SetFeature(uint32_t id, int32_t value, uint32_t flags) {
  iidc::CameraFeatureRecord record = {};
  record.nValue = value;
  record.dwFlags = flags;
  return SetFeatureRecord(id, record);
}

bool CameraDriver::GetFeature(uint32_t id, iidc::CameraFeatureRecord& record) {
  return GetFeatureRecord(id, record) == S_OK;
}

int32_t CameraDriver::SetFeature(uint32_t id, const iidc::CameraFeatureRecord& record) {
  return SetFeatureRecord(id, record);
}

uint32_t CameraDriver::ReadRegister(uint32_t address) {
  iidc::CameraRegisterRecord record = {};
  record.dwData = address;
  Set(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_ADDRESS, &record, sizeof record);
  // A failed read leaves the address in place, which is what comes back.
  Get(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_VALUE, &record, sizeof record);
  // Without a property set both calls fail and dwData would still hold the address, so 0 is
  // returned instead.
  return m_pPropertySet ? record.dwData : 0;
}

void CameraDriver::WriteRegister(uint32_t address, uint32_t value) {
  iidc::CameraRegisterRecord record = {};
  record.dwData = address;
  // The address needs a call of its own before the value, because both travel in the same dwData
  // field.
  Set(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_ADDRESS, &record, sizeof record);
  record.dwData = value;
  Set(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_VALUE, &record, sizeof record);
}

HRESULT CameraDriver::SelectFormat7Mode(const iidc::Format7Selector& selector) {
  // Set takes a writable pointer, so a copy goes out and the caller's const selector cannot be
  // altered.
  iidc::Format7Selector buffer = selector;
  return Set(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_FORMAT7_SELECT, &buffer, sizeof buffer);
}

HRESULT CameraDriver::ReadFormat7(iidc::Format7Record& record) {
  // The caller's record is itself the buffer here, unlike in GetFeatureRecord, so its current
  // contents are also sent as instance data.
  return Get(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_FORMAT7, &record, sizeof record);
}

HRESULT CameraDriver::WriteFormat7(const iidc::Format7Record& record) {
  iidc::Format7Record buffer = record;
  return Set(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_FORMAT7, &buffer, sizeof buffer);
}

HRESULT CameraDriver::CommitFormat7(const iidc::Format7Record& record) {
  iidc::Format7Record buffer = record;
  return Set(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_FORMAT7_APPLY, &buffer, sizeof buffer);
}

}  // namespace campages
