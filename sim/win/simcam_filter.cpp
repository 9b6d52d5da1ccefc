/*
 * Puts a simulated camera behind a DirectShow capture filter and its one pin. The filter holds the
 * camera as a shared pointer under m_csCamera, and property sets, video control, saved settings
 * and the log all reach it through Camera(). The pin turns media types into camera requests and
 * back, then renders frames on its streaming thread, paced by the stream clock. That thread keeps
 * its own reference from OnThreadCreate to OnThreadDestroy. The camera is exchanged only while the
 * filter is stopped and the pin unconnected; where both locks are needed, m_csFilter is taken
 * before m_csCamera.
 */
#include "simcam_filter.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "pixel_kinds.h"
#include "stream_types.h"
#include "trace.h"
#include "utf.h"

using simcam::SimCamera;
using simcam::SimResult;

namespace {

// The camera pages of solmet.ax.
const GUID kVideoProcAmpPage = {
    0x7B0FBA56, 0xA074, 0x40D5, {0x81, 0xAE, 0x84, 0x97, 0xD2, 0x86, 0x0F, 0x9C}};
const GUID kCameraControlPage = {
    0x7B0FBA66, 0xA074, 0x40D5, {0x81, 0xAE, 0x84, 0x97, 0xD2, 0x86, 0x0F, 0x9C}};
const GUID kStreamControlPage = {
    0x7B0FBA76, 0xA074, 0x40D5, {0x81, 0xAE, 0x84, 0x97, 0xD2, 0x86, 0x0F, 0x9C}};

// Converted once to the platform's GUID type, so that the property methods can compare them
// directly with the REFGUID they are given.
const GUID kPropsetFeatures = iidc::ToPlatformGuid<GUID>(iidc::PROPSETID_CAMERA_FEATURES);
const GUID kPropsetRegisters = iidc::ToPlatformGuid<GUID>(iidc::PROPSETID_CAMERA_REGISTERS);

// GetNumberOfCapabilities reports this size and GetStreamCaps copies that many bytes into the
// caller's buffer, so a packing change must fail the build rather than shift fields.
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128, "capability records are 128 bytes");

const HRESULT kBufferTooSmall = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

// Property callers get distinct codes for an unknown address, a read-only one and a refused value.
// The switch has no default; a value outside the list falls through to E_FAIL.
HRESULT HResultOf(SimResult r) {
  switch (r) {
    case SimResult::kOk:
      return S_OK;
    case SimResult::kUnknownAddress:
      return E_PROP_ID_UNSUPPORTED;
    case SimResult::kReadOnly:
      return E_ACCESSDENIED;
    case SimResult::kRejected:
      return E_INVALIDARG;
    case SimResult::kNoTrigger:
      return VFW_E_WRONG_STATE;
  }
  return E_FAIL;
}

HRESULT PageList(CAUUID* pPages, const GUID* pIds, ULONG n) {
  if (!pPages) return E_POINTER;
  // The array comes from the COM task allocator because the caller frees it with CoTaskMemFree. On
  // failure the count is set to 0 so that it agrees with the null pointer.
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(n * sizeof(GUID)));
  if (!pPages->pElems) {
    pPages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  for (ULONG i = 0; i < n; ++i) pPages->pElems[i] = pIds[i];
  pPages->cElems = n;
  return S_OK;
}

// Profile names are short ASCII words; anything else names no profile.
bool ProfileOf(LPCWSTR pszName, simcam::ProfileId* pId) {
  std::string name;
  for (size_t i = 0; pszName[i]; ++i) {
    // The index test stops at the 33rd character, so a long string is refused without being read
    // to its end. The range test also makes the narrowing to char below lossless.
    if (i >= 32 || pszName[i] < 0x20 || pszName[i] > 0x7E) return false;
    name += char(pszName[i]);
  }
  return simcam::ProfileFromName(name, pId);
}

// The profile SIMCAM_PROFILE names, "1.31" when it is not set.
HRESULT ProfileFromEnvironment(simcam::ProfileId* pId) {
  WCHAR szName[40];
  DWORD cch = GetEnvironmentVariableW(SIMCAM_PROFILE_VARIABLE, szName, 40);
  // An empty variable also returns 0 and so selects the default, just like one that is not set.
  if (cch == 0) {
    *pId = simcam::ProfileId::kIidc131;
    return S_OK;
  }
  // When the value does not fit, the call returns the size needed, at least 40, and szName must
  // not be read. A name of 39 characters still fits with its terminator.
  return cch < 40 && ProfileOf(szName, pId) ? S_OK : E_INVALIDARG;
}

// A camera playing back the recording at pszPath; *pProblem says why when there is none.
HRESULT PlaybackCamera(LPCWSTR pszPath, std::shared_ptr<SimCamera>* pCamera,
                       std::string* pProblem) {
  const std::string path = files::Narrow(pszPath);  // UTF-8, back to UTF-16 where it is opened
  simcam::PlaybackProblem problem;
  std::shared_ptr<simcam::Playback> playback;
  try {
    playback = simcam::Playback::Open(path, &problem, pProblem);
    if (playback) *pCamera = std::make_shared<SimCamera>(std::move(playback));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Success is judged by the camera made, not by problem, which is looked at only when Open gave
  // no playback. A missing file gets its own code; the other reasons share the invalid format
  // code.
  if (*pCamera) return S_OK;
  return problem == simcam::PlaybackProblem::kMissing ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
                                                      : VFW_E_INVALID_FILE_FORMAT;
}

// The camera the environment chooses: SIMCAM_PLAYBACK's recording, else SIMCAM_PROFILE's
// profile.
HRESULT CameraFromEnvironment(std::shared_ptr<SimCamera>* pCamera, std::string* pProblem) {
  // Asked with no buffer, the call returns the length with its terminator, so a variable that is
  // set gives at least 1.
  const DWORD cch = GetEnvironmentVariableW(SIMCAM_PLAYBACK_VARIABLE, nullptr, 0);
  if (cch > 0) {
    std::wstring path(cch, L'\0');
    // The second call returns the length without the terminator, hence the + 1. If the variable
    // changed size in between, the two disagree and the profile is used instead.
    if (GetEnvironmentVariableW(SIMCAM_PLAYBACK_VARIABLE, &path[0], cch) + 1 == cch)
      return PlaybackCamera(path.c_str(), pCamera, pProblem);
  }
  simcam::ProfileId id;
  if (FAILED(ProfileFromEnvironment(&id))) {
    *pProblem = "SIMCAM_PROFILE names no profile";
    return E_INVALIDARG;
  }
  try {
    *pCamera = std::make_shared<SimCamera>(id);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Reconnects pOut with pmt (null: a type the two agree on), then the connected outputs of the
// filters downstream, whose types follow their inputs' (a tee, a converter).
HRESULT ReconnectChain(IFilterGraph* pGraph, IPin* pOut, const AM_MEDIA_TYPE* pmt, int depth = 0) {
  ComPtr<IFilterGraph2> pGraph2;
  HRESULT hr = pGraph->QueryInterface(IID_IFilterGraph2, pGraph2.PutVoid());
  // Only IFilterGraph2 can be told which type to use. The plain Reconnect takes no type and leaves
  // the pins to agree on one.
  hr = SUCCEEDED(hr) && pGraph2 ? pGraph2->ReconnectEx(pOut, pmt) : pGraph->Reconnect(pOut);
  ComPtr<IPin> pPeer;
  // The depth limit ends the recursion in a graph that loops or is very long: the pin at depth 8
  // is itself reconnected, but nothing beyond it. A pin left without a peer ends the chain with
  // the result so far.
  if (FAILED(hr) || depth >= 8 || FAILED(pOut->ConnectedTo(pPeer.Put()))) return hr;
  PIN_INFO info = {};
  if (FAILED(pPeer->QueryPinInfo(&info)) || !info.pFilter) return hr;
  // QueryPinInfo hands over a reference to the filter, and Adopt takes it without adding another,
  // so it is released on each way out. The pins from Next are adopted below for the same reason.
  ComPtr<IBaseFilter> pNext = ComPtr<IBaseFilter>::Adopt(info.pFilter);
  ComPtr<IEnumPins> pPins;
  if (FAILED(pNext->EnumPins(pPins.Put()))) return hr;
  IPin* p = nullptr;
  while (SUCCEEDED(hr) && pPins->Next(1, &p, nullptr) == S_OK) {
    ComPtr<IPin> pPin = ComPtr<IPin>::Adopt(p);
    PIN_DIRECTION dir;
    ComPtr<IPin> pTo;
    if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT &&
        SUCCEEDED(pPin->ConnectedTo(pTo.Put()))) {
      // Downstream outputs get a null type, since each filter derives its own from its new input.
      // The first failure ends the loop and is returned through all levels.
      hr = ReconnectChain(pGraph, pPin.Get(), nullptr, depth + 1);
    }
  }
  return hr;
}

// The reason a camera could not be made, as the COM error of this thread: the program that
// asked (the viewer) can say which variable or file it was, where a code alone cannot.
void ReportProblem(const std::string& problem) {
  // Failures in here are swallowed: the caller still returns its own HRESULT, and the text is only
  // an addition to it.
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return;
  const std::wstring text(problem.begin(), problem.end());
  create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    // SetErrorInfo keeps its own reference for the thread, so both local references are released
    // afterwards.
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

}  // namespace

// ---- filter ----

CUnknown* WINAPI CSimCameraFilter::CreateInstance(LPUNKNOWN pUnkOuter, HRESULT* phr) {
  // The camera is made before the filter, so a bad variable is reported without a filter ever
  // existing. A failure in the constructor comes back through hr, and the half-made filter is
  // deleted below.
  std::shared_ptr<SimCamera> camera;
  std::string problem;
  HRESULT hr = CameraFromEnvironment(&camera, &problem);
  if (FAILED(hr)) {
    TraceFailure("no camera: %s (0x%08lX)", problem.c_str(), static_cast<unsigned long>(hr));
    ReportProblem("the simulated camera: " + problem);
  }
  CSimCameraFilter* pFilter = nullptr;
  if (SUCCEEDED(hr)) {
    pFilter = new (std::nothrow) CSimCameraFilter(pUnkOuter, std::move(camera), &hr);
    if (!pFilter) hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    delete pFilter;
    pFilter = nullptr;
  }
  *phr = hr;
  return pFilter;
}

// m_savedSettings is initialised from m_camera, so m_camera must stay declared ahead of it in the
// class: members are initialised in the order of declaration. The fresh camera's record is the
// baseline for IsDirty.
CSimCameraFilter::CSimCameraFilter(LPUNKNOWN pUnkOuter, std::shared_ptr<SimCamera> camera,
                                   HRESULT* phr)
    : CSource(L"Simulated IIDC camera", pUnkOuter, CLSID_SimCamera),
      m_camera(std::move(camera)),
      m_savedSettings(m_camera->SaveSettings()) {
  m_pPin = new (std::nothrow) CCapturePin(phr, this);
  // An error the base class or the pin has already put in *phr is kept; a failed allocation is
  // reported only when nothing failed before it.
  if (!m_pPin && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
}

// Stops while the pin and the camera still exist, because the streaming code uses both.
CSimCameraFilter::~CSimCameraFilter() { Stop(); }

STDMETHODIMP CSimCameraFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_ISimCamera) return GetInterface(static_cast<ISimCamera*>(this), ppv);
  if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (riid == IID_IAMVideoControl) return GetInterface(static_cast<IAMVideoControl*>(this), ppv);
  // These two interfaces are answered by member objects that share this filter's reference count,
  // so a program holding one of them keeps the whole filter alive.
  if (riid == IID_IAMVideoProcAmp) return GetInterface(&m_procAmp, ppv);
  if (riid == IID_IAMCameraControl) return GetInterface(&m_cameraControl, ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSimCameraFilter::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) {
  HRESULT hr = CSource::GetState(dwMilliSecsTimeout, State);
  // A paused filter delivers no frames, as FillBuffer waits until it runs. This code tells the
  // graph not to wait for a first sample that will not come.
  if (hr == S_OK && *State == State_Paused) return VFW_S_CANT_CUE;
  return hr;
}

// Returns a counted copy, so a caller can finish with its camera even if ReplaceCamera installs
// another meanwhile. Code making several calls that belong together should take one copy and use
// it throughout.
std::shared_ptr<SimCamera> CSimCameraFilter::Camera() const {
  CAutoLock lock(&m_csCamera);
  return m_camera;
}

STDMETHODIMP CSimCameraFilter::Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD,
                                   LPVOID pPropData, DWORD cbPropData) {
  BYTE* pData = static_cast<BYTE*>(pPropData);
  if (guidPropSet == kPropsetRegisters) return SetRegisterProperty(dwPropID, pData, cbPropData);
  if (guidPropSet != kPropsetFeatures) return E_PROP_SET_UNSUPPORTED;
  // The unsigned comparison bounds the id before it is cast to int32_t and used as a feature
  // number.
  if (dwPropID >= DWORD(simcam::kFeatureSlots)) return E_PROP_ID_UNSUPPORTED;
  if (!pData) return E_POINTER;
  iidc::CameraFeatureRecord record;
  if (cbPropData < sizeof record) return kBufferTooSmall;
  // Copied rather than cast, as the caller's buffer is plain bytes with no promised alignment. A
  // larger buffer is accepted and the rest of it ignored.
  std::memcpy(&record, pData, sizeof record);
  return HResultOf(Camera()->SetFeature(int32_t(dwPropID), record.nValue, record.dwFlags));
}

STDMETHODIMP CSimCameraFilter::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD,
                                   LPVOID pPropData, DWORD cbPropData, DWORD* pcbReturned) {
  BYTE* pData = static_cast<BYTE*>(pPropData);
  if (guidPropSet == kPropsetRegisters)
    return GetRegisterProperty(dwPropID, pData, cbPropData, pcbReturned);
  if (guidPropSet != kPropsetFeatures) return E_PROP_SET_UNSUPPORTED;
  if (dwPropID >= DWORD(simcam::kFeatureSlots)) return E_PROP_ID_UNSUPPORTED;
  if (!pData) return E_POINTER;
  iidc::CameraFeatureRecord record;
  if (cbPropData < sizeof record) return kBufferTooSmall;
  std::memcpy(&record, pData, sizeof record);  // the header stays the caller's
  HRESULT hr = HResultOf(Camera()->GetFeature(int32_t(dwPropID), &record));
  if (FAILED(hr)) return hr;
  std::memcpy(pData, &record, sizeof record);
  if (pcbReturned) *pcbReturned = sizeof record;
  return S_OK;
}

// Registers are written in two steps: CAMREG_ADDRESS stores an address in the filter, then
// CAMREG_VALUE writes to it. The address stays selected, so several values can follow one
// selection.
HRESULT CSimCameraFilter::SetRegisterProperty(DWORD dwPropID, BYTE* pData, DWORD cbData) {
  if (!pData) return E_POINTER;
  std::shared_ptr<SimCamera> camera = Camera();
  switch (dwPropID) {
    case iidc::CAMREG_ADDRESS:
    case iidc::CAMREG_VALUE: {
      iidc::CameraRegisterRecord record;
      if (cbData < sizeof record) return kBufferTooSmall;
      std::memcpy(&record, pData, sizeof record);
      if (dwPropID == iidc::CAMREG_ADDRESS) {
        // Selecting only stores the number. Whether the camera has such a register shows when
        // CAMREG_VALUE reads or writes it.
        InterlockedExchange(&m_dwSelectedAddress, LONG(record.dwData));
        return S_OK;
      }
      return HResultOf(camera->WriteRegister(DWORD(m_dwSelectedAddress), record.dwData));
    }
    case iidc::CAMREG_FORMAT7_SELECT: {
      iidc::Format7Selector selector;
      if (cbData < sizeof selector) return kBufferTooSmall;
      std::memcpy(&selector, pData, sizeof selector);
      return HResultOf(camera->SelectFormat7Mode(selector.nColorCoding, selector.nMode));
    }
    case iidc::CAMREG_FORMAT7:
    case iidc::CAMREG_FORMAT7_APPLY: {
      iidc::Format7Record record;
      if (cbData < sizeof record) return kBufferTooSmall;
      std::memcpy(&record, pData, sizeof record);
      // Both properties carry the same record and differ only in the camera method they reach.
      return HResultOf(dwPropID == iidc::CAMREG_FORMAT7 ? camera->WriteFormat7(record)
                                                        : camera->CommitFormat7(record));
    }
    default:
      return E_PROP_ID_UNSUPPORTED;
  }
}

HRESULT CSimCameraFilter::GetRegisterProperty(DWORD dwPropID, BYTE* pData, DWORD cbData,
                                              DWORD* pcbReturned) {
  if (!pData) return E_POINTER;
  std::shared_ptr<SimCamera> camera = Camera();
  if (dwPropID == iidc::CAMREG_VALUE) {
    iidc::CameraRegisterRecord record;
    if (cbData < sizeof record) return kBufferTooSmall;
    uint32_t value = 0;
    HRESULT hr = HResultOf(camera->ReadRegister(DWORD(m_dwSelectedAddress), &value));
    if (FAILED(hr)) return hr;
    // Only the data field is written back, leaving the rest of the caller's record alone, yet the
    // size reported is that of the whole record.
    std::memcpy(pData + offsetof(iidc::CameraRegisterRecord, dwData), &value, sizeof value);
    if (pcbReturned) *pcbReturned = sizeof record;
    return S_OK;
  }
  if (dwPropID == iidc::CAMREG_FORMAT7) {
    iidc::Format7Record record;
    if (cbData < sizeof record) return kBufferTooSmall;
    // The caller's record goes in first because ReadFormat7 works on it in place. It is copied
    // back only on success, so a failed read leaves the buffer unchanged.
    std::memcpy(&record, pData, sizeof record);
    HRESULT hr = HResultOf(camera->ReadFormat7(&record));
    if (FAILED(hr)) return hr;
    std::memcpy(pData, &record, sizeof record);
    if (pcbReturned) *pcbReturned = sizeof record;
    return S_OK;
  }
  return E_PROP_ID_UNSUPPORTED;
}

// These answers must stay in step with the switches in SetRegisterProperty and
// GetRegisterProperty: the address, the selector and the apply property have no read side there.
STDMETHODIMP CSimCameraFilter::QuerySupported(REFGUID guidPropSet, DWORD dwPropID,
                                              DWORD* pTypeSupport) {
  if (!pTypeSupport) return E_POINTER;
  const DWORD both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
  if (guidPropSet == kPropsetFeatures) {
    if (dwPropID >= DWORD(simcam::kFeatureSlots)) return E_PROP_ID_UNSUPPORTED;
    *pTypeSupport = both;
    return S_OK;
  }
  if (guidPropSet != kPropsetRegisters) return E_PROP_SET_UNSUPPORTED;
  switch (dwPropID) {
    case iidc::CAMREG_VALUE:
    case iidc::CAMREG_FORMAT7:
      *pTypeSupport = both;
      return S_OK;
    case iidc::CAMREG_ADDRESS:
    case iidc::CAMREG_FORMAT7_SELECT:
    case iidc::CAMREG_FORMAT7_APPLY:
      *pTypeSupport = KSPROPERTY_SUPPORT_SET;
      return S_OK;
    default:
      return E_PROP_ID_UNSUPPORTED;
  }
}

STDMETHODIMP CSimCameraFilter::GetPages(CAUUID* pPages) {
  const GUID pages[] = {kCameraControlPage, kVideoProcAmpPage};
  return PageList(pPages, pages, 2);
}

// ---- the trigger and rates for programs (IAMVideoControl) ----

bool CSimCameraFilter::IsCapturePin(IPin* pPin) const {
  ComPtr<IPin> pin;
  return pPin && SUCCEEDED(pPin->QueryInterface(IID_IPin, pin.PutVoid())) &&
         pin.Get() == static_cast<IPin*>(m_pPin);
}

STDMETHODIMP CSimCameraFilter::GetCaps(IPin* pPin, long* pCapsFlags) {
  if (!pCapsFlags) return E_POINTER;
  if (!IsCapturePin(pPin)) return E_INVALIDARG;
  *pCapsFlags = simcam::VideoControlCaps(*Camera());
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::SetMode(IPin* pPin, long Mode) {
  if (!IsCapturePin(pPin)) return E_INVALIDARG;
  const SimResult r = simcam::SetVideoControlMode(*Camera(), int32_t(Mode));
  // A camera without a trigger makes the mode an invalid argument here, where HResultOf would call
  // it a wrong state. Other refusals become E_FAIL.
  return r == SimResult::kNoTrigger ? E_INVALIDARG : simcam::Succeeded(r) ? S_OK : E_FAIL;
}

STDMETHODIMP CSimCameraFilter::GetMode(IPin* pPin, long* Mode) {
  if (!Mode) return E_POINTER;
  if (!IsCapturePin(pPin)) return E_INVALIDARG;
  *Mode = simcam::VideoControlMode(*Camera());
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::GetCurrentActualFrameRate(IPin* pPin, LONGLONG* ActualFrameRate) {
  if (!ActualFrameRate) return E_POINTER;
  if (!IsCapturePin(pPin)) return E_INVALIDARG;
  // Despite the method's name the value is a frame interval in 100 ns units: 333333 stands for
  // about 30 frames a second.
  if (!m_pPin->IsConnected()) return VFW_E_NOT_CONNECTED;
  *ActualFrameRate = Camera()->CurrentFormat().llFrameInterval;
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::GetMaxAvailableFrameRate(IPin* pPin, long iIndex, SIZE Dimensions,
                                                        LONGLONG* MaxAvailableFrameRate) {
  if (!MaxAvailableFrameRate) return E_POINTER;
  long n = 0;
  LONGLONG* pRates = nullptr;
  // The list is never empty on success and starts with the fastest rate, so its first entry, the
  // shortest interval, is the answer. The list is ours to free.
  HRESULT hr = GetFrameRateList(pPin, iIndex, Dimensions, &n, &pRates);
  if (FAILED(hr)) return hr;
  *MaxAvailableFrameRate = pRates[0];
  CoTaskMemFree(pRates);
  return S_OK;
}

// The rates of capability iIndex at that size, fastest first.
STDMETHODIMP CSimCameraFilter::GetFrameRateList(IPin* pPin, long iIndex, SIZE Dimensions,
                                                long* ListSize, LONGLONG** FrameRates) {
  if (!ListSize) return E_POINTER;
  if (!IsCapturePin(pPin)) return E_INVALIDARG;
  std::shared_ptr<SimCamera> camera = Camera();
  // Capabilities and intervals come from the same camera copy, so the index cannot be applied to
  // the list of a camera exchanged in between.
  const std::vector<simcam::StreamCapability> caps = camera->Capabilities();
  if (iIndex < 0 || size_t(iIndex) >= caps.size()) return E_INVALIDARG;
  const std::vector<int64_t> intervals =
      simcam::FrameIntervalsOf(*camera, caps[size_t(iIndex)], Dimensions.cx, Dimensions.cy);
  if (intervals.empty()) return E_INVALIDARG;
  *ListSize = long(intervals.size());
  // Without an array pointer the caller learns only the count. With one, it receives an array to
  // free with CoTaskMemFree.
  if (!FrameRates) return S_OK;
  *FrameRates = static_cast<LONGLONG*>(CoTaskMemAlloc(intervals.size() * sizeof(LONGLONG)));
  if (!*FrameRates) return E_OUTOFMEMORY;
  for (size_t i = 0; i < intervals.size(); ++i) (*FrameRates)[i] = intervals[i];
  return S_OK;
}

// ---- saved settings ----

STDMETHODIMP CSimCameraFilter::GetClassID(CLSID* pClsID) { return CSource::GetClassID(pClsID); }

STDMETHODIMP CSimCameraFilter::IsDirty() {
  CAutoLock hold(&m_csCamera);
  // The lock covers both sides of the comparison, so a camera is not compared with the baseline of
  // the one it replaced. SaveSettings takes the camera's own lock inside this one; keep that
  // order.
  return m_camera->SaveSettings() != m_savedSettings ? S_OK : S_FALSE;
}

// Reads the record before taking any lock, since the stream is foreign code and may be slow. It
// then checks everything before changing the camera, so a refusal leaves the camera and the
// baseline as they were.
STDMETHODIMP CSimCameraFilter::Load(IStream* pStm) {
  if (!pStm) return E_POINTER;
  std::vector<uint8_t> record(simcam::kSettingsHeaderBytes);
  ULONG cbRead = 0;
  HRESULT hr = pStm->Read(record.data(), ULONG(record.size()), &cbRead);
  if (FAILED(hr)) return hr;
  size_t total = 0;
  // cbRead is passed, not the size of the buffer, so a stream that ends inside the header is found
  // short. On success total lies between 12 and 4096, which bounds the resize below.
  simcam::SettingsProblem problem = simcam::SettingsRecordBytes(record.data(), cbRead, &total);
  if (problem == simcam::SettingsProblem::kNone) {
    record.resize(total);
    const ULONG cbRest = ULONG(total - simcam::kSettingsHeaderBytes);
    cbRead = 0;
    if (cbRest > 0) hr = pStm->Read(record.data() + simcam::kSettingsHeaderBytes, cbRest, &cbRead);
    if (FAILED(hr)) return hr;
    // Cut back to what really arrived: a record announcing 200 bytes but ending after 150 is then
    // refused as short rather than decoded with trailing zeros.
    record.resize(simcam::kSettingsHeaderBytes + cbRead);
  }
  // Held to the end, so the filter's state and connection, tested here, still hold when the
  // settings are loaded.
  CAutoLock lock(&m_csFilter);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  std::shared_ptr<SimCamera> camera = Camera();
  simcam::StreamFormat format;
  if (problem == simcam::SettingsProblem::kNone)
    problem = camera->CheckSettings(record.data(), record.size(), &format);
  // Tried before loading because a connected pin has agreed on kind, width and height. Settings
  // that differ only in rate or packet size pass.
  if (problem == simcam::SettingsProblem::kNone && m_pPin->IsConnected() &&
      !m_pPin->MatchesConnection(format))
    return VFW_E_ALREADY_CONNECTED;
  if (problem == simcam::SettingsProblem::kNone)
    problem = camera->LoadSettings(record.data(), record.size());
  if (problem != simcam::SettingsProblem::kNone)
    TraceFailure("settings not loaded: %s", simcam::SettingsProblemName(problem));
  switch (problem) {
    case simcam::SettingsProblem::kNone: {
      CAutoLock hold(&m_csCamera);
      // The loaded record becomes the baseline for IsDirty, as a saved one does in Save.
      m_savedSettings = record;
      return S_OK;
    }
    case simcam::SettingsProblem::kOtherVersion:
      return VFW_E_INVALID_FILE_VERSION;
    case simcam::SettingsProblem::kMalformed:
    case simcam::SettingsProblem::kOtherCamera:
      return E_INVALIDARG;
    // Covers records that are too short, too long or not settings at all: the stream is at fault
    // there, not a value in it.
    default:
      return VFW_E_INVALID_FILE_FORMAT;
  }
}

STDMETHODIMP CSimCameraFilter::Save(IStream* pStm, BOOL fClearDirty) {
  if (!pStm) return E_POINTER;
  const std::vector<uint8_t> record = Camera()->SaveSettings();
  ULONG cbWritten = 0;
  HRESULT hr = pStm->Write(record.data(), ULONG(record.size()), &cbWritten);
  if (FAILED(hr)) return hr;
  // A stream may report success after a partial write, and such a record could not be loaded
  // again.
  if (cbWritten != record.size()) return STG_E_CANTSAVE;
  if (fClearDirty) {
    CAutoLock hold(&m_csCamera);
    // The baseline is the record just written, not a fresh one, so a setting changed during the
    // write still counts as dirty.
    m_savedSettings = record;
  }
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::GetSizeMax(ULARGE_INTEGER* pcbSize) {
  if (!pcbSize) return E_POINTER;
  // The upper limit for any record rather than the present size, so a caller can reserve space
  // before it calls Save.
  pcbSize->QuadPart = simcam::kSettingsMaxBytes;
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::SelectProfile(LPCWSTR pszName) {
  if (!pszName) return E_POINTER;
  // The work is handed over as a function so that ReplaceCamera can test the filter's state first
  // and keep its lock while the camera is made.
  return ReplaceCamera([&](std::shared_ptr<SimCamera>* pCamera, std::string* pProblem) {
    simcam::ProfileId id;
    if (!ProfileOf(pszName, &id)) {
      *pProblem = "no profile of that name";
      return E_INVALIDARG;
    }
    try {
      *pCamera = std::make_shared<SimCamera>(id);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  });
}

STDMETHODIMP CSimCameraFilter::SelectRecording(LPCWSTR pszPath) {
  if (!pszPath) return E_POINTER;
  return ReplaceCamera([&](std::shared_ptr<SimCamera>* pCamera, std::string* pProblem) {
    return PlaybackCamera(pszPath, pCamera, pProblem);
  });
}

// Makes the new camera completely before touching the current one, so a failure leaves the filter
// with the camera it had. Both selection methods go through here, and GetProblem reports the
// outcome.
HRESULT CSimCameraFilter::ReplaceCamera(
    const std::function<HRESULT(std::shared_ptr<SimCamera>*, std::string*)>& make) {
  CAutoLock lock(&m_csFilter);
  std::shared_ptr<SimCamera> camera;
  std::string problem;
  HRESULT hr = S_OK;
  if (!IsStopped()) {
    hr = VFW_E_NOT_STOPPED;
    // An unconnected pin is required as well as a stopped filter, because a connection holds a
    // type agreed with the old camera.
    problem = "the filter is not stopped";
  } else if (m_pPin->IsConnected()) {
    hr = VFW_E_ALREADY_CONNECTED;
    problem = "the pin is connected";
  } else {
    hr = make(&camera, &problem);
  }
  if (FAILED(hr))
    TraceFailure("camera not replaced: %s (0x%08lX)", problem.c_str(),
                 static_cast<unsigned long>(hr));
  CAutoLock hold(&m_csCamera);
  // Stored on success too, when it is empty, so GetProblem does not go on telling an old failure.
  m_problem = problem;
  if (FAILED(hr)) return hr;
  // Taken before the pointer moves into m_camera, as camera is empty afterwards. The new camera
  // therefore starts out not dirty.
  m_savedSettings = camera->SaveSettings();
  m_camera = std::move(camera);
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::GetProblem(LPWSTR pszProblem, INT32 cch) {
  if (!pszProblem) return E_POINTER;
  if (cch < 1) return E_INVALIDARG;
  CAutoLock hold(&m_csCamera);
  const std::wstring problem = files::Wide(m_problem);
  // One place is kept for the terminator and longer text is cut: with cch 5, four characters and
  // the 0 are written. cch was tested to be at least 1, so the subtraction cannot go negative.
  const size_t n = std::min(problem.size(), size_t(cch - 1));
  std::copy(problem.begin(), problem.begin() + std::ptrdiff_t(n), pszProblem);
  pszProblem[n] = 0;
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::GetProfileName(LPWSTR pszName, INT32 cch) {
  if (!pszName) return E_POINTER;
  if (cch < 1) return E_INVALIDARG;
  const std::string& name = Camera()->Profile().name;
  size_t n = 0;
  for (; n < name.size() && n + 1 < size_t(cch); ++n) pszName[n] = WCHAR(uint8_t(name[n]));
  pszName[n] = 0;
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::GetLogCount(INT32* pnCount) {
  if (!pnCount) return E_POINTER;
  *pnCount = INT32(Camera()->LogCount());
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::GetLogEntry(INT32 nIndex, SimCameraLogEntry* pEntry) {
  if (!pEntry) return E_POINTER;
  if (nIndex < 0) return E_INVALIDARG;
  // The entry comes back as an optional copy, so one call both tests the index and fetches the
  // entry. An index past the end gives E_INVALIDARG, which also lets a caller read until it fails.
  const std::optional<simcam::LogEntry> entry = Camera()->LogEntryAt(size_t(nIndex));
  if (!entry) return E_INVALIDARG;
  const simcam::LogEntry& e = *entry;
  *pEntry = SimCameraLogEntry{};
  pEntry->nKind = INT32(e.kind);
  pEntry->dwAddress = e.dwAddress;
  pEntry->dwValue = e.dwValue;
  pEntry->nFeature = e.nFeature;
  pEntry->dwFlags = e.dwFlags;
  pEntry->bSucceeded = simcam::Succeeded(e.result);
  pEntry->nFormatKind = e.format.nKind;
  pEntry->nWidth = e.format.nWidth;
  pEntry->nHeight = e.format.nHeight;
  pEntry->llFrameInterval = e.format.llFrameInterval;
  pEntry->nIidcFormat = e.format.nIidcFormat;
  pEntry->nFormat7Mode = e.format.nFormat7Mode;
  pEntry->nColorCoding = e.format.nColorCoding;
  pEntry->nLeft = e.format.nLeft;
  pEntry->nTop = e.format.nTop;
  pEntry->nBytesPerPacket = e.format.nBytesPerPacket;
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::ClearLog() {
  Camera()->ClearLog();
  return S_OK;
}

STDMETHODIMP CSimCameraFilter::FireExternalTrigger() {
  // A trigger the camera does not take is S_FALSE, a success code, so callers must compare with
  // S_OK to know that it fired.
  return simcam::Succeeded(Camera()->FireExternalTrigger()) ? S_OK : S_FALSE;
}

STDMETHODIMP CSimCameraFilter::GetFramesDelivered(LONGLONG* pllFrames) {
  if (!pllFrames) return E_POINTER;
  *pllFrames = m_pPin->FramesDelivered();
  return S_OK;
}

// ---- pin ----

CCapturePin::CCapturePin(HRESULT* phr, CSimCameraFilter* pFilter)
    : CSourceStream(L"Capture pin", phr, pFilter, L"Capture"), m_pCamera(pFilter) {}

STDMETHODIMP CCapturePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IAMDroppedFrames) return GetInterface(static_cast<IAMDroppedFrames*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

// Each refusal is traced with the type and the reason: a capture program often says only that
// it could not set the format.
STDMETHODIMP CCapturePin::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) {
    TraceFailure("SetFormat refused: no media type");
    return E_POINTER;
  }
  // Traces and returns in one step, so each refusal can be a single return statement. It reads
  // *pmt and must not be used before the null test above.
  auto refuse = [pmt](HRESULT hr, const std::string& why) {
    TraceFailure("SetFormat refused %s: %s (0x%08lX)", MediaTypeText(*pmt).c_str(), why.c_str(),
                 static_cast<unsigned long>(hr));
    return hr;
  };
  simcam::FormatRequest request;
  bool bFormat7 = false;
  if (!RequestOf(pmt, &request, &bFormat7))
    return refuse(VFW_E_INVALIDMEDIATYPE, "not a video type of this camera");
  ComPtr<IFilterGraph> pGraph;
  {
    // Covers the checks and the change together, so the connection tested is the one the new
    // format is meant for. The block ends before the reconnection.
    CAutoLock lock(m_pLock);
    std::shared_ptr<SimCamera> camera = m_pCamera->Camera();
    std::string why;
    // Asked first without changing anything, so a refusal by the connected pin or by the filter's
    // state below leaves the camera's format alone.
    if (!simcam::Succeeded(camera->CheckFormat(request, bFormat7, &why)))
      return refuse(VFW_E_INVALIDMEDIATYPE, why);
    // A new frame size needs a new connection; a new rate or packet size does not.
    bool bReconnect = false;
    if (IsConnected()) {
      const BITMAPINFOHEADER& now = reinterpret_cast<VIDEOINFOHEADER*>(m_mt.pbFormat)->bmiHeader;
      // A connection at 640x480 asked for 640x480 at another rate goes on streaming; asked for
      // 800x600, or for another subtype, it must be made anew.
      bReconnect = m_mt.subtype != pmt->subtype || now.biWidth != request.nWidth ||
                   now.biHeight != request.nHeight;
      if (bReconnect && !m_pFilter->IsStopped())
        return refuse(VFW_E_NOT_STOPPED, "a new kind or size needs the filter stopped");
      // QueryAccept says no with S_FALSE, which a SUCCEEDED test would take for a yes.
      if (bReconnect && GetConnected()->QueryAccept(pmt) != S_OK)
        return refuse(VFW_E_INVALIDMEDIATYPE, "the connected pin does not accept it");
      if (bReconnect && !m_pFilter->Graph())
        return refuse(VFW_E_NOT_IN_GRAPH, "the filter is in no graph to reconnect");
    }
    if (!simcam::Succeeded(camera->SetFormat(request, bFormat7, &why)))
      return refuse(VFW_E_INVALIDMEDIATYPE, why);
    if (!bReconnect) return S_OK;
    // A counted reference, so the graph cannot go away between releasing the lock and
    // reconnecting.
    pGraph = ComPtr<IFilterGraph>(m_pFilter->Graph());
  }
  // The graph stops a filter under its own lock and then the filter's, and holds its lock
  // while it reconnects: reconnect without ours.
  const HRESULT hr = ReconnectChain(pGraph.Get(), this, pmt);
  // Called only for its trace; the result is returned on the next line.
  if (FAILED(hr)) refuse(hr, "the new type did not reconnect");
  return hr;
}

STDMETHODIMP CCapturePin::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  CMediaType mt;
  const simcam::StreamFormat now = m_pCamera->Camera()->CurrentFormat();
  // Unconnected, the type is built from the camera's current format. Connected, it is the agreed
  // type, whose kind and size must be the ones the peer knows, with the rate corrected below.
  HRESULT hr = IsConnected() ? mt.Set(m_mt) : MediaTypeOf(now, &mt);
  if (FAILED(hr)) return hr;
  // A new rate or packet size is streamed without a new connection: tell the rate streamed.
  VIDEOINFOHEADER* vih = IsConnected() ? VideoHeaderOf(mt) : nullptr;
  if (vih) {
    vih->AvgTimePerFrame = now.llFrameInterval;
    vih->dwBitRate = now.dwBitRate;
  }
  *ppmt = CreateMediaType(&mt);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CCapturePin::GetNumberOfCapabilities(int* piCount, int* piSize) {
  if (!piCount || !piSize) return E_POINTER;
  *piCount = int(m_pCamera->Camera()->Capabilities().size());
  *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

STDMETHODIMP CCapturePin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) {
  auto refuse = [iIndex](HRESULT hr, const char* why) {
    TraceFailure("GetStreamCaps(%d) refused: %s (0x%08lX)", iIndex, why,
                 static_cast<unsigned long>(hr));
    return hr;
  };
  if (!ppmt || !pSCC) return refuse(E_POINTER, "no place for the type or the capability");
  if (iIndex < 0) return refuse(E_INVALIDARG, "a negative index");
  const std::vector<simcam::StreamCapability> caps = m_pCamera->Camera()->Capabilities();
  if (size_t(iIndex) >= caps.size()) {
    TraceFailure("GetStreamCaps(%d): the camera has %d capabilities", iIndex, int(caps.size()));
    // Past the end is S_FALSE rather than an error, so a program can count upwards until it stops.
    // A negative index is a plain mistake and fails.
    return S_FALSE;
  }
  const simcam::StreamCapability& cap = caps[size_t(iIndex)];
  CMediaType mt;
  HRESULT hr = MediaTypeOf(cap.format, &mt);
  if (FAILED(hr)) return refuse(hr, "the capability's format has no media type");
  *ppmt = CreateMediaType(&mt);
  if (!*ppmt) return refuse(E_OUTOFMEMORY, "no memory for the media type");
  VIDEO_STREAM_CONFIG_CAPS vscc;
  ConfigCapsOf(cap, &vscc);
  // Filled locally and then copied, as pSCC is a byte buffer of unknown alignment. It is written
  // last, so earlier refusals leave it untouched.
  std::memcpy(pSCC, &vscc, sizeof vscc);
  return S_OK;
}

STDMETHODIMP CCapturePin::GetNumDropped(long* plDropped) {
  if (!plDropped) return E_POINTER;
  CAutoLock lock(&m_csDropped);
  *plDropped = m_lDropped;
  return S_OK;
}

STDMETHODIMP CCapturePin::GetNumNotDropped(long* plNotDropped) {
  if (!plNotDropped) return E_POINTER;
  CAutoLock lock(&m_csDropped);
  *plNotDropped = m_lNotDropped;
  return S_OK;
}

STDMETHODIMP CCapturePin::GetDroppedInfo(long lSize, long* plArray, long* plNumCopied) {
  if (!plArray || !plNumCopied) return E_POINTER;
  if (lSize <= 0) return E_INVALIDARG;
  CAutoLock lock(&m_csDropped);
  // m_lDropped counts every drop of the run, but the ring keeps only the last kDroppedKept slot
  // numbers, so older ones cannot be returned.
  const long kept = m_lDropped < long(kDroppedKept) ? m_lDropped : long(kDroppedKept);
  const long n = lSize < kept ? lSize : kept;
  // Returns the latest n drops, oldest first. With 5 drops and room for 2, entries 3 and 4 are
  // copied, each index wrapped into the ring.
  for (long i = 0; i < n; ++i)
    plArray[i] = m_lDroppedFrames[size_t(m_lDropped - n + i) % kDroppedKept];
  *plNumCopied = n;
  return S_OK;
}

STDMETHODIMP CCapturePin::GetAverageFrameSize(long* plAverageSize) {
  if (!plAverageSize) return E_POINTER;
  CAutoLock lock(&m_csDropped);
  *plAverageSize = m_lNotDropped > 0 ? long(m_llBytesDelivered / m_lNotDropped) : 0;
  return S_OK;
}

// The pin's only property, its category, can be read but not set, so the known set gives an
// unsupported id and other sets an unsupported set.
STDMETHODIMP CCapturePin::Set(REFGUID guidPropSet, DWORD, LPVOID, DWORD, LPVOID, DWORD) {
  return guidPropSet == AMPROPSETID_Pin ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
}

// Capture programs look for the pin by this category, so it is answered whether or not the pin is
// connected.
STDMETHODIMP CCapturePin::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData,
                              DWORD cbPropData, DWORD* pcbReturned) {
  if (guidPropSet != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (dwPropID != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (!pPropData) return E_POINTER;
  if (cbPropData < sizeof(GUID)) return E_UNEXPECTED;
  std::memcpy(pPropData, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
  if (pcbReturned) *pcbReturned = sizeof(GUID);
  return S_OK;
}

STDMETHODIMP CCapturePin::QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) {
  if (guidPropSet != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (dwPropID != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (pTypeSupport) *pTypeSupport = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

STDMETHODIMP CCapturePin::GetPages(CAUUID* pPages) {
  return PageList(pPages, &kStreamControlPage, 1);
}

// Only asks the camera whether it could stream the type. The camera changes in SetMediaType, so a
// peer may try many types without effect.
HRESULT CCapturePin::CheckMediaType(const CMediaType* pmt) {
  simcam::FormatRequest request;
  bool bFormat7 = false;
  if (!RequestOf(pmt, &request, &bFormat7)) return VFW_E_TYPE_NOT_ACCEPTED;
  return simcam::Succeeded(m_pCamera->Camera()->CheckFormat(request, bFormat7))
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

// The format streaming now first, then every capability's.
HRESULT CCapturePin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (iPosition < 0) return E_INVALIDARG;
  std::shared_ptr<SimCamera> camera = m_pCamera->Camera();
  if (iPosition == 0) return MediaTypeOf(camera->CurrentFormat(), pmt);
  const std::vector<simcam::StreamCapability> caps = camera->Capabilities();
  // Position 0 is taken by the current format, so capability i sits at position i + 1: with 3
  // capabilities, 0 to 3 are valid and 4 ends the list.
  if (size_t(iPosition) > caps.size()) return VFW_S_NO_MORE_ITEMS;
  return MediaTypeOf(caps[size_t(iPosition) - 1].format, pmt);
}

// The camera takes the type; the connection gets the format it then streams (its exact
// interval, bit rate and frame size).
HRESULT CCapturePin::SetMediaType(const CMediaType* pmt) {
  simcam::FormatRequest request;
  bool bFormat7 = false;
  if (!RequestOf(pmt, &request, &bFormat7)) return VFW_E_TYPE_NOT_ACCEPTED;
  std::shared_ptr<SimCamera> camera = m_pCamera->Camera();
  std::string why;
  if (!simcam::Succeeded(camera->SetFormat(request, bFormat7, &why))) {
    TraceFailure("connection type %s refused: %s", MediaTypeText(*pmt).c_str(), why.c_str());
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The base class is given the type rebuilt from the camera, not the one proposed, so the sample
  // size DecideBufferSize reads from m_mt fits what is rendered.
  CMediaType streamed;
  HRESULT hr = MediaTypeOf(camera->CurrentFormat(), &streamed);
  if (FAILED(hr)) return hr;
  return CSourceStream::SetMediaType(&streamed);
}

HRESULT CCapturePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  if (!pAlloc || !pProps) return E_POINTER;
  const long frameBytes = long(m_mt.lSampleSize);
  if (frameBytes <= 0) return E_UNEXPECTED;
  // Asks for at least four buffers of one full frame, so that rendering can go on while downstream
  // still holds some samples.
  return RequestAtLeast(pAlloc, pProps, 4, frameBytes);
}

HRESULT CCapturePin::Run(REFERENCE_TIME tStart) {
  ComPtr<IReferenceClock> pClock;
  // Fetched before m_csTime is taken, so no call into the filter is made under the lock that
  // StreamTime needs.
  m_pFilter->GetSyncSource(pClock.Put());
  CAutoLock lock(&m_csTime);
  m_pClock = std::move(pClock);
  m_tRunStart = tStart;
  // Recorded even when there is a clock, because StreamTime falls back on it if the clock is
  // missing or fails.
  QueryPerformanceCounter(&m_qpcRunStart);
  return S_OK;
}

REFERENCE_TIME CCapturePin::StreamTime() {
  CAutoLock lock(&m_csTime);
  REFERENCE_TIME now = 0;
  if (m_pClock && SUCCEEDED(m_pClock->GetTime(&now))) return now - m_tRunStart;
  LARGE_INTEGER qpc, frequency;
  QueryPerformanceCounter(&qpc);
  QueryPerformanceFrequency(&frequency);
  const LONGLONG ticks = qpc.QuadPart - m_qpcRunStart.QuadPart;
  const LONGLONG perSecond = frequency.QuadPart;
  // Whole seconds and the remainder are scaled apart, because ticks * 10000000 would overflow
  // after a long run. At 3000000 ticks a second, 7500000 ticks give 20000000 + 5000000, or 2.5
  // seconds in 100 ns units.
  return ticks / perSecond * 10000000 + ticks % perSecond * 10000000 / perSecond;
}

HRESULT CCapturePin::OnThreadCreate() {
  // m_pCamera is the filter, and this takes the camera it holds now. The thread uses this one
  // reference throughout, so FillBuffer need not take the filter's camera lock for every frame.
  m_streamed = m_pCamera->Camera();
  // -1 means that no slot is planned yet; FillBuffer then starts at the present stream time.
  m_rtNext = -1;
  m_nFrame = 0;
  m_llSlot = 0;
  CAutoLock lock(&m_csDropped);
  m_lDropped = m_lNotDropped = 0;
  m_llBytesDelivered = 0;
  return S_OK;
}

void CCapturePin::OnThreadDestroy() {
  // The camera is told that streaming ended while the reference is still held. The test covers a
  // thread that ends without having taken a camera.
  if (m_streamed) m_streamed->SetStreaming(false);
  m_streamed.reset();
}

// True only when the time has come while running. False means a stop or a change of state, and
// FillBuffer goes back to the top of its loop to find out which.
bool CCapturePin::WaitUntil(REFERENCE_TIME rtDue) {
  while (m_pFilter->State() == State_Running) {
    const REFERENCE_TIME now = StreamTime();
    if (now >= rtDue) return true;
    // Rounded up by 1 ms so the wait does not end just short of the time and spin: 333333 units
    // give 34 ms. The cap of 50 ms below lets a pause be noticed soon even when the next frame is
    // seconds away.
    const DWORD ms = DWORD((rtDue - now) / 10000) + 1;
    if (WaitForStop(ms < 50 ? ms : 50)) return false;
  }
  return false;
}

// Compares kind, width and height but not the rate, which may change without a new connection.
// Load uses it on settings about to be loaded, FillBuffer on each frame rendered. A connection
// type without a format block never matches.
bool CCapturePin::MatchesConnection(const simcam::StreamFormat& rendered) const {
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat);
  return vih && tarvik::InputKindOfSubtype(m_mt.subtype) == rendered.nKind &&
         vih->bmiHeader.biWidth == rendered.nWidth && vih->bmiHeader.biHeight == rendered.nHeight;
}

// Frames come at the camera's frame interval on the stream clock, stamped with the time of
// their slot. A frame the connection cannot carry (the camera changed its format through its
// registers) and a trigger mode without a trigger deliver nothing in that slot.
HRESULT CCapturePin::FillBuffer(IMediaSample* pSample) {
  BYTE* pData = nullptr;
  HRESULT hr = pSample->GetPointer(&pData);
  if (FAILED(hr)) return hr;
  const size_t bytes = size_t(pSample->GetSize());
  // Each pass handles one slot or one wait. The loop is left only with a frame or when the thread
  // is asked to stop, so a slot without a frame never sends an empty sample downstream.
  for (;;) {
    if (WaitForStop(0)) return S_FALSE;
    SimCamera* camera = m_streamed.get();
    const bool bRunning = m_pFilter->State() == State_Running;
    camera->SetStreaming(bRunning);
    if (!bRunning) {
      // Stream time starts again with the next run, so a slot planned before the pause would be
      // meaningless.
      m_rtNext = -1;  // a pause restarts the slots
      if (WaitForStop(10)) return S_FALSE;
      continue;
    }
    REFERENCE_TIME rtInterval = camera->CurrentFormat().llFrameInterval;
    // The interval is a divisor below and the step between slots, so zero or less is replaced by
    // about a thirtieth of a second.
    if (rtInterval <= 0) rtInterval = 333333;
    const REFERENCE_TIME now = StreamTime();
    // Start at the first slot; a slot missed by more than a frame (no buffer came back from
    // downstream in time) is dropped, not caught up.
    if (m_rtNext >= 0 && now - m_rtNext > rtInterval) {
      CAutoLock lock(&m_csDropped);
      // With an interval of 333333, a slot due at 1000000 and now at 2000000, three slots are
      // recorded as dropped and m_llSlot moves on by three. A delay of exactly one interval drops
      // nothing.
      for (LONGLONG missed = (now - m_rtNext) / rtInterval; missed > 0; --missed, ++m_llSlot)
        m_lDroppedFrames[size_t(m_lDropped++) % kDroppedKept] = long(m_llSlot);
      m_rtNext = -1;
    }
    // Stream time is negative while the graph's start still lies ahead; the first slot is then 0,
    // and WaitUntil holds the frame until that moment.
    if (m_rtNext < 0) m_rtNext = now > 0 ? now : 0;
    if (!WaitUntil(m_rtNext)) continue;
    // Counted once its time has come, with or without a frame, so the numbers of dropped frames
    // are positions in time and not counts of deliveries.
    ++m_llSlot;
    REFERENCE_TIME rtStart = m_rtNext;
    REFERENCE_TIME rtStop = rtStart + rtInterval;
    // Planned from the slot and not from the present time, so small delays do not add up, and each
    // sample starts where the previous slot ended.
    m_rtNext = rtStop;
    // A slot without an acquired frame passes silently: it counts neither as dropped nor as
    // delivered.
    if (!camera->AcquireFrame()) continue;
    simcam::StreamFormat rendered;
    const size_t written = camera->RenderFrame(pData, bytes, m_nFrame++, &rendered);
    // The size is checked after rendering, on the format really used, because a register write may
    // change the camera between CurrentFormat and RenderFrame. The sample is not handed on and is
    // filled again in a later slot.
    if (written == 0 || !MatchesConnection(rendered)) continue;
    pSample->SetActualDataLength(long(written));
    pSample->SetTime(&rtStart, &rtStop);
    InterlockedIncrement64(&m_llDelivered);
    // The counters are read by the IAMDroppedFrames methods on other threads, and the frame count
    // and byte total must change together for the average to be right.
    CAutoLock lock(&m_csDropped);
    ++m_lNotDropped;
    m_llBytesDelivered += LONGLONG(written);
    return S_OK;
  }
}
