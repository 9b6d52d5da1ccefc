// A push source: CSource is a filter of output pins only; each CSourceStream pin owns a
// streaming thread that, from pause until stop, takes a buffer from the pin's allocator, stamps
// it, lets FillBuffer fill it and delivers it downstream. A capture filter derives a pin with
// FillBuffer, GetMediaType, CheckMediaType and DecideBufferSize.
#pragma once

#include <vector>

#include "filter.h"
#include "outputpin.h"

class CSourceStream;

class CSource : public CBaseFilter {
 public:
  CSource(const WCHAR* pName, IUnknown* pUnkOuter, REFCLSID clsid);
  // Deletes the pins. Stop the filter before its last release: a pin joins its thread at the
  // latest when it goes, but the derived parts are gone by then.
  ~CSource() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

 protected:
  friend class CSourceStream;
  // Called by the pin's constructor; the filter owns the pin from then on.
  HRESULT AddPin(CSourceStream* pPin);

  CCritSec m_csFilter;  // state changes and connections
  std::vector<CSourceStream*> m_pins;
};

class CSourceStream : public CBaseOutputPin {
 public:
  // Adds itself to pFilter; *phr says whether that (and the name copy) worked.
  CSourceStream(const WCHAR* pObjectName, HRESULT* phr, CSource* pFilter, LPCWSTR pName);
  ~CSourceStream() override;

  // Commits the allocator and starts the thread; Inactive stops the thread and decommits.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // ---- hooks ----
  // Fills one sample (data, length; the times are set already and may be changed).
  // S_OK delivers it, S_FALSE ends the stream (end of stream goes downstream), a failure ends
  // it with EC_ERRORABORT to the graph. Runs on the streaming thread without the filter lock.
  virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;
  // On the streaming thread, before the first and after the last sample.
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual void OnThreadDestroy() {}

  // For FillBuffer: waits up to dwMilliseconds for the stream to be stopped; true when it was
  // (the sample is then not delivered). Lets a live source pace itself.
  bool WaitForStop(DWORD dwMilliseconds) const;

 protected:
  // One frame's length from the connected type (VIDEOINFOHEADER::AvgTimePerFrame); 0 when
  // there is none, and the samples then carry no times.
  REFERENCE_TIME FrameDuration() const;

 private:
  static DWORD WINAPI ThreadProc(LPVOID pParam);
  // The streaming loop; returns when stopped, at end of stream or on a failure.
  void Stream();
  // One sample: S_OK to go on, anything else to stop.
  HRESULT DeliverOne(LONGLONG nFrame);
  void StopThread();

  HANDLE m_hThread = nullptr;
  HANDLE m_hStop = nullptr;  // manual reset: set while the thread must end
};
