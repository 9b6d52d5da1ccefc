// simcam.ax's capture filter: the simulated camera as a DirectShow capture source. One output
// pin "Capture" streams the camera's frames against the graph's clock and offers the camera's
// capabilities through IAMStreamConfig; the filter answers the camera driver's two property sets
// through IKsPropertySet, by calling the camera model.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control_interfaces.h"
#include "sim_camera.h"
#include "simcam.h"
#include "streams.h"

class CSimCameraFilter;

class CCapturePin : public CSourceStream,
                    public IAMStreamConfig,
                    public IKsPropertySet,
                    public ISpecifyPropertyPages,
                    public IAMDroppedFrames {
 public:
  CCapturePin(HRESULT* phr, CSimCameraFilter* pFilter);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IAMStreamConfig
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
  STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override;
  STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

  // IKsPropertySet: the pin's category (AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY).
  STDMETHODIMP Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData,
                   LPVOID pPropData, DWORD cbPropData) override;
  STDMETHODIMP Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData,
                   LPVOID pPropData, DWORD cbPropData, DWORD* pcbReturned) override;
  STDMETHODIMP QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) override;

  // ISpecifyPropertyPages: the stream control page.
  STDMETHODIMP GetPages(CAUUID* pPages) override;

  // IAMDroppedFrames: since the stream last started, frames the camera made that found no
  // buffer in time (the downstream was too slow to take them), and frames filled for delivery
  // (the one filled as the stream stops is among them, though the stop keeps it back).
  STDMETHODIMP GetNumDropped(long* plDropped) override;
  STDMETHODIMP GetNumNotDropped(long* plNotDropped) override;
  // The numbers of the latest dropped frames (counted from the stream's start), oldest first.
  STDMETHODIMP GetDroppedInfo(long lSize, long* plArray, long* plNumCopied) override;
  STDMETHODIMP GetAverageFrameSize(long* plAverageSize) override;

  // Connection and streaming.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT OnThreadCreate() override;
  void OnThreadDestroy() override;
  HRESULT FillBuffer(IMediaSample* pSample) override;

  LONGLONG FramesDelivered() const { return m_llDelivered; }
  // Whether a frame of this format has the connected type's kind and size.
  bool MatchesConnection(const simcam::StreamFormat& format) const;

 private:
  // Stream time now: the graph clock's time since the run began, or our own clock's when the
  // graph has none.
  REFERENCE_TIME StreamTime();
  // Waits until the stream time reaches rtDue; false when the run ends first.
  bool WaitUntil(REFERENCE_TIME rtDue);

  CSimCameraFilter* m_pCamera;
  CCritSec m_csTime;  // the run's start and clock, set by Run, read by the streaming thread
  ComPtr<IReferenceClock> m_pClock;
  REFERENCE_TIME m_tRunStart = 0;
  LARGE_INTEGER m_qpcRunStart = {};
  // The camera streamed: a profile change waits for the stream to stop (streaming thread only).
  std::shared_ptr<simcam::SimCamera> m_streamed;
  REFERENCE_TIME m_rtNext = -1;  // when the next frame is due (streaming thread only)
  uint64_t m_nFrame = 0;         // camera frames since the thread began
  volatile LONGLONG m_llDelivered = 0;
  // Since the stream started: the slots missed, frames delivered and their bytes, the latest
  // dropped slots' numbers (a ring of kDroppedKept).
  static constexpr size_t kDroppedKept = 64;
  CCritSec m_csDropped;
  long m_lDropped = 0, m_lNotDropped = 0;
  LONGLONG m_llBytesDelivered = 0;
  long m_lDroppedFrames[kDroppedKept] = {};
  LONGLONG m_llSlot = 0;  // slots since the stream started (streaming thread only)
};

class CSimCameraFilter : public CSource,
                         public IKsPropertySet,
                         public ISpecifyPropertyPages,
                         public IPersistStream,
                         public IAMVideoControl,
                         public ISimCamera {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnkOuter, HRESULT* phr);
  ~CSimCameraFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // A live source cues nothing while paused.
  STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;

  // IKsPropertySet: the driver's feature and register property sets. The property data is the
  // record (the pages pass the same buffer as instance data).
  STDMETHODIMP Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData,
                   LPVOID pPropData, DWORD cbPropData) override;
  STDMETHODIMP Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData,
                   LPVOID pPropData, DWORD cbPropData, DWORD* pcbReturned) override;
  STDMETHODIMP QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) override;

  // ISpecifyPropertyPages: camera control and video proc amp pages.
  STDMETHODIMP GetPages(CAUUID* pPages) override;

  // IPersistStream: the camera's user settings (features, trigger, format, Format_7 regions)
  // as a versioned record; a record the camera refuses changes nothing. Load only while the
  // filter is stopped, and while the pin is connected only with the connection's kind and size.
  STDMETHODIMP GetClassID(CLSID* pClsID) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(IStream* pStm) override;
  STDMETHODIMP Save(IStream* pStm, BOOL fClearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override;

  // IAMVideoControl on the capture pin: the camera's trigger (external, or the software
  // trigger, which fires a frame) and its rates.
  STDMETHODIMP GetCaps(IPin* pPin, long* pCapsFlags) override;
  STDMETHODIMP SetMode(IPin* pPin, long Mode) override;
  STDMETHODIMP GetMode(IPin* pPin, long* Mode) override;
  STDMETHODIMP GetCurrentActualFrameRate(IPin* pPin, LONGLONG* ActualFrameRate) override;
  STDMETHODIMP GetMaxAvailableFrameRate(IPin* pPin, long iIndex, SIZE Dimensions,
                                        LONGLONG* MaxAvailableFrameRate) override;
  STDMETHODIMP GetFrameRateList(IPin* pPin, long iIndex, SIZE Dimensions, long* ListSize,
                                LONGLONG** FrameRates) override;

  // ISimCamera
  STDMETHODIMP SelectProfile(LPCWSTR pszName) override;
  STDMETHODIMP GetProfileName(LPWSTR pszName, INT32 cch) override;
  STDMETHODIMP GetLogCount(INT32* pnCount) override;
  STDMETHODIMP GetLogEntry(INT32 nIndex, SimCameraLogEntry* pEntry) override;
  STDMETHODIMP ClearLog() override;
  STDMETHODIMP FireExternalTrigger() override;
  STDMETHODIMP GetFramesDelivered(LONGLONG* pllFrames) override;
  STDMETHODIMP SelectRecording(LPCWSTR pszPath) override;
  STDMETHODIMP GetProblem(LPWSTR pszProblem, INT32 cch) override;

  // The camera now; a profile change replaces it only while nothing streams.
  std::shared_ptr<simcam::SimCamera> Camera() const;

 private:
  CSimCameraFilter(LPUNKNOWN pUnkOuter, std::shared_ptr<simcam::SimCamera> camera, HRESULT* phr);

  // A new camera from make (which says why it made none), while the filter is stopped and
  // its pin unconnected.
  HRESULT ReplaceCamera(
      const std::function<HRESULT(std::shared_ptr<simcam::SimCamera>*, std::string*)>& make);
  // Whether pPin is the capture pin.
  bool IsCapturePin(IPin* pPin) const;
  HRESULT SetRegisterProperty(DWORD dwPropID, BYTE* pData, DWORD cbData);
  HRESULT GetRegisterProperty(DWORD dwPropID, BYTE* pData, DWORD cbData, DWORD* pcbReturned);

  mutable CCritSec m_csCamera;  // the camera pointer and the settings last saved or loaded
  std::shared_ptr<simcam::SimCamera> m_camera;
  std::vector<uint8_t> m_savedSettings;  // IsDirty compares the camera's with these
  std::string m_problem;                 // why the last SelectProfile or SelectRecording failed
  CCapturePin* m_pPin = nullptr;         // owned by CSource
  CVideoProcAmp m_procAmp{this};
  CCameraControl m_cameraControl{this};
  volatile LONG m_dwSelectedAddress = 0;  // CAMREG_ADDRESS, for CAMREG_VALUE
};
