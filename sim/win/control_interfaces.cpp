/*
 * Translates the two DirectShow control interfaces into calls on the simulated camera, with one
 * template body for both. A call fetches the filter's present camera, asks whether the property
 * maps to a feature the profile has, and passes the numbers on unchanged, which the static_asserts
 * below make valid. Results come back as HRESULTs, and outputs are written only on success. The
 * objects hold no count or state of their own: identity and lifetime are those of the filter's
 * owner.
 */
#include "control_interfaces.h"

#include "simcam_filter.h"

namespace {

static_assert(VideoProcAmp_Brightness == 0 && VideoProcAmp_WhiteBalance == 7 &&
                  VideoProcAmp_Gain == 9 && CameraControl_Pan == 0 && CameraControl_Exposure == 4 &&
                  CameraControl_Focus == 6,
              "the property numbers of sim/standard_controls.cpp");
static_assert(VideoProcAmp_Flags_Auto == simcam::kControlFlagAuto &&
                  VideoProcAmp_Flags_Manual == simcam::kControlFlagManual &&
                  CameraControl_Flags_Auto == simcam::kControlFlagAuto &&
                  CameraControl_Flags_Manual == simcam::kControlFlagManual,
              "the flags of sim/standard_controls.h");

// The id test has to come first: a property without a feature gives -1, which must not index the
// feature table.
bool Offered(simcam::SimCamera& camera, simcam::ControlSet set, long property) {
  const int32_t id = simcam::FeatureOfControl(set, int32_t(property));
  return id >= 0 && camera.Profile().features[id].bPresent;
}

}  // namespace

// Asked of the owner, so a client gets from here the same interfaces and the same IUnknown as from
// the filter, also when the filter is aggregated.
template <class Interface, simcam::ControlSet kSet>
STDMETHODIMP CControlSet<Interface, kSet>::QueryInterface(REFIID riid, void** ppv) {
  return m_pFilter->GetOwner()->QueryInterface(riid, ppv);
}

template <class Interface, simcam::ControlSet kSet>
STDMETHODIMP_(ULONG)
CControlSet<Interface, kSet>::AddRef() {
  return m_pFilter->GetOwner()->AddRef();
}

template <class Interface, simcam::ControlSet kSet>
STDMETHODIMP_(ULONG)
CControlSet<Interface, kSet>::Release() {
  return m_pFilter->GetOwner()->Release();
}

template <class Interface, simcam::ControlSet kSet>
STDMETHODIMP CControlSet<Interface, kSet>::GetRange(long Property, long* pMin, long* pMax,
                                                    long* pSteppingDelta, long* pDefault,
                                                    long* pCapsFlags) {
  if (!pMin || !pMax || !pSteppingDelta || !pDefault || !pCapsFlags) return E_POINTER;
  std::shared_ptr<simcam::SimCamera> camera = m_pFilter->Camera();
  simcam::ControlRange range;
  if (!Offered(*camera, kSet, Property) ||
      !simcam::Succeeded(simcam::GetControlRange(*camera, kSet, int32_t(Property), &range)))
    return E_PROP_ID_UNSUPPORTED;
  *pMin = range.nMinimum;
  *pMax = range.nMaximum;
  *pSteppingDelta = range.nStep;
  *pDefault = range.nDefault;
  *pCapsFlags = range.nCapsFlags;
  return S_OK;
}

template <class Interface, simcam::ControlSet kSet>
STDMETHODIMP CControlSet<Interface, kSet>::Set(long Property, long lValue, long Flags) {
  std::shared_ptr<simcam::SimCamera> camera = m_pFilter->Camera();
  // Tested apart from SetControl, whose kRejected stands for a missing property as well as for a
  // bad value; callers get a different code for each.
  if (!Offered(*camera, kSet, Property)) return E_PROP_ID_UNSUPPORTED;
  return simcam::Succeeded(
             simcam::SetControl(*camera, kSet, int32_t(Property), int32_t(lValue), int32_t(Flags)))
             ? S_OK
             : E_INVALIDARG;
}

template <class Interface, simcam::ControlSet kSet>
STDMETHODIMP CControlSet<Interface, kSet>::Get(long Property, long* lValue, long* Flags) {
  if (!lValue || !Flags) return E_POINTER;
  std::shared_ptr<simcam::SimCamera> camera = m_pFilter->Camera();
  // Locals, because the camera's functions fill int32_t while the interface hands in pointers to
  // long, a distinct type.
  int32_t value = 0, flags = 0;
  if (!Offered(*camera, kSet, Property) ||
      !simcam::Succeeded(simcam::GetControl(*camera, kSet, int32_t(Property), &value, &flags)))
    return E_PROP_ID_UNSUPPORTED;
  *lValue = value;
  *Flags = flags;
  return S_OK;
}

// The template's bodies are in this source file only, so other sources link against these two
// instances. Another control set would need its own line here.
template class CControlSet<IAMVideoProcAmp, simcam::ControlSet::kVideoProcAmp>;
template class CControlSet<IAMCameraControl, simcam::ControlSet::kCameraControl>;
