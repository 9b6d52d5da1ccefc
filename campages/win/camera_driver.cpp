/*
 * Carries register, feature and Format_7 operations to the driver as property-set calls. The other
 * methods reach the driver through Set and Get, mostly by way of a local record, and failures are
 * traced on the way back. A register access takes two calls, first the address and then the value,
 * so the driver has to keep the address between them. Register failures go to the trace alone, the
 * others also come back to the caller.
 */
#include "camera_driver.h"

#include "trace.h"

// Every failed driver call leaves a line in the trace of failures (off unless switched on), so
// that a user with a real camera can see why a page shows nothing.

namespace campages {

namespace {

unsigned long Code(HRESULT hr) { return static_cast<unsigned long>(hr); }

}  // namespace

// IKsPropertySet::Set takes non-const pointers, so pData is writable here and callers with a const
// record pass a local copy.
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
  // The driver fills a local copy, so a failed call cannot leave a half-written record with the
  // caller. S_FALSE counts as no record too, so a caller has to compare with S_OK and not use
  // SUCCEEDED.
  iidc::CameraFeatureRecord buffer = {};
  HRESULT hr = Get(iidc::PROPSETID_CAMERA_FEATURES, id, &buffer, sizeof buffer);
  // Only exactly S_OK brings a record.
  if (hr != S_OK) TraceFailure("camera driver: GetFeature %u: 0x%08lX", unsigned(id), Code(hr));
  if (hr == S_OK) record = buffer;
  return hr;
}

HRESULT CameraDriver::SetFeatureRecord(uint32_t id, const iidc::CameraFeatureRecord& record) {
  // Four fields are copied and the rest stays zero, so whatever the caller's record holds in the
  // driver's part is not sent.
  iidc::CameraFeatureRecord buffer = {};
  buffer.nMinimum = record.nMinimum;
  buffer.nMaximum = record.nMaximum;
  buffer.nValue = record.nValue;
  buffer.dwFlags = record.dwFlags;
  const HRESULT hr = Set(iidc::PROPSETID_CAMERA_FEATURES, id, &buffer, sizeof buffer);
  if (FAILED(hr)) TraceFailure("camera driver: SetFeature %u: 0x%08lX", unsigned(id), Code(hr));
  return hr;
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

// The HRESULT passes through as a plain number; failures have the top bit set and come out
// negative, for example 0x80004003 (E_POINTER).
int32_t CameraDriver::SetFeature(uint32_t id, const iidc::CameraFeatureRecord& record) {
  return SetFeatureRecord(id, record);
}

uint32_t CameraDriver::ReadRegister(uint32_t address) {
  iidc::CameraRegisterRecord record = {};
  record.dwData = address;
  HRESULT hr = Set(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_ADDRESS, &record, sizeof record);
  // A failed read leaves the address in place, which is what comes back.
  const HRESULT hrValue =
      Get(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_VALUE, &record, sizeof record);
  // The earlier failure is the one traced; the result of the value call counts when the address
  // was accepted.
  if (SUCCEEDED(hr)) hr = hrValue;
  if (FAILED(hr))
    TraceFailure("camera driver: ReadRegister %08X: 0x%08lX", unsigned(address), Code(hr));
  // Without a property set neither call touches record, so dwData would still be the address, say
  // 0xF0F00530; the check makes that 0.
  return m_pPropertySet ? record.dwData : 0;
}

void CameraDriver::WriteRegister(uint32_t address, uint32_t value) {
  iidc::CameraRegisterRecord record = {};
  record.dwData = address;
  HRESULT hr = Set(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_ADDRESS, &record, sizeof record);
  record.dwData = value;
  const HRESULT hrValue =
      Set(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_VALUE, &record, sizeof record);
  if (SUCCEEDED(hr)) hr = hrValue;
  if (FAILED(hr))
    TraceFailure("camera driver: WriteRegister %08X = %08X: 0x%08lX", unsigned(address),
                 unsigned(value), Code(hr));
}

HRESULT CameraDriver::SelectFormat7Mode(const iidc::Format7Selector& selector) {
  iidc::Format7Selector buffer = selector;
  const HRESULT hr =
      Set(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_FORMAT7_SELECT, &buffer, sizeof buffer);
  if (FAILED(hr))
    TraceFailure("camera driver: SelectFormat7Mode coding %d mode %d: 0x%08lX",
                 int(selector.nColorCoding), int(selector.nMode), Code(hr));
  return hr;
}

HRESULT CameraDriver::ReadFormat7(iidc::Format7Record& record) {
  // Reads straight into the caller's record, so unlike GetFeatureRecord it does not promise an
  // unchanged record after a failure.
  const HRESULT hr =
      Get(iidc::PROPSETID_CAMERA_REGISTERS, iidc::CAMREG_FORMAT7, &record, sizeof record);
  if (FAILED(hr)) TraceFailure("camera driver: ReadFormat7: 0x%08lX", Code(hr));
  return hr;
}

HRESULT CameraDriver::WriteFormat7(const iidc::Format7Record& record) {
  return SetFormat7Record(iidc::CAMREG_FORMAT7, "WriteFormat7", record);
}

HRESULT CameraDriver::CommitFormat7(const iidc::Format7Record& record) {
  return SetFormat7Record(iidc::CAMREG_FORMAT7_APPLY, "CommitFormat7", record);
}

// Both Format_7 writes end here and differ in the property id; operation serves the trace line.
HRESULT CameraDriver::SetFormat7Record(uint32_t id, const char* operation,
                                       const iidc::Format7Record& record) {
  iidc::Format7Record buffer = record;
  const HRESULT hr = Set(iidc::PROPSETID_CAMERA_REGISTERS, id, &buffer, sizeof buffer);
  if (FAILED(hr)) TraceFailure("camera driver: %s: 0x%08lX", operation, Code(hr));
  return hr;
}

}  // namespace campages
