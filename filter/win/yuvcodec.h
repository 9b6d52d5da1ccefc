// CYuvCodec: the transform filter that turns camera frames into bottom-up RGB24.
#pragma once

#include "converter.h"
#include "platform.h"
#include "streams.h"
#include "tarvik_settings.h"

class CYuvCodec : public CTransformFilter,
                  public IYuvCodecSettings,
                  public ISpecifyPropertyPages,
                  public CPersistStream {
 public:
  // Made by the class factory (NewComObject); deleted by its last Release.
  explicit CYuvCodec(LPUNKNOWN pUnkOuter);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CTransformFilter
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT GetOutputTypeFor(const CMediaType* mtIn, CMediaType* pmtOut) override;
  bool OutputBuffersHold(const CMediaType* pmtOut) override;

  // IYuvCodecSettings
  STDMETHODIMP GetSettings(INT32* pnDataBits, CodecSettings* pSettings) override;
  STDMETHODIMP SetSettings(INT32 nDataBits, INT32 bConvert, INT32 nPattern, INT32 bOnePush,
                           INT32 nAlgorithm, INT32 nRGain, INT32 nGGain, INT32 nBGain,
                           INT32 nNotifyTag, HWND hNotifyWnd) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pPages) override;

  // IPersist, for the filter and the persistence base alike.
  STDMETHODIMP GetClassID(CLSID* pClsID) override;

 private:
  ~CYuvCodec() override;
  // The frame size and the threads its frames are converted on; false when memory runs out.
  bool SizeFrames(LONG width, LONG height);

  CTickClock m_clock;
  CPostNoticeSink m_sink;
  tarvik::ConverterState m_state;
};
