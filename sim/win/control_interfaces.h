// IAMVideoProcAmp and IAMCameraControl of the simulated camera's filter, on the camera's IIDC
// features (sim/standard_controls.h says which is which). The two interfaces have the same
// methods, so each is a small object of the filter's that shares the filter's reference count.
#pragma once

#include "standard_controls.h"
#include "streams.h"

class CSimCameraFilter;

template <class Interface, simcam::ControlSet kSet>
class CControlSet : public Interface {
 public:
  explicit CControlSet(CSimCameraFilter* pFilter) : m_pFilter(pFilter) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // E_PROP_ID_UNSUPPORTED for a property the camera lacks; E_INVALIDARG for a value outside
  // the range or flags other than one of auto and manual.
  STDMETHODIMP GetRange(long Property, long* pMin, long* pMax, long* pSteppingDelta, long* pDefault,
                        long* pCapsFlags) override;
  STDMETHODIMP Set(long Property, long lValue, long Flags) override;
  STDMETHODIMP Get(long Property, long* lValue, long* Flags) override;

 private:
  CSimCameraFilter* m_pFilter;
};

using CVideoProcAmp = CControlSet<IAMVideoProcAmp, simcam::ControlSet::kVideoProcAmp>;
using CCameraControl = CControlSet<IAMCameraControl, simcam::ControlSet::kCameraControl>;
