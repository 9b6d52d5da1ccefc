// IYuvCodecSettings of CYuvCodec: the settings live in the ConverterState, under its lock.
#include "yuvcodec.h"

#include "page_notice.h"

STDMETHODIMP CYuvCodec::GetSettings(INT32* pnDataBits, CodecSettings* pSettings) {
  if (!pnDataBits || !pSettings) return E_POINTER;
  tarvik::ToClient(m_state.ReadSettings(), pnDataBits, pSettings);
  return S_OK;
}

STDMETHODIMP CYuvCodec::SetSettings(INT32 nDataBits, INT32 bConvert, INT32 nPattern, INT32 bOnePush,
                                    INT32 nAlgorithm, INT32 nRGain, INT32 nGGain, INT32 nBGain,
                                    INT32 nNotifyTag, HWND hNotifyWnd) {
  const CodecSettings client{bConvert, nPattern, bOnePush, nAlgorithm, nRGain, nGGain, nBGain};
  m_state.ApplySettings(tarvik::FromClient(nDataBits, client, nNotifyTag, hNotifyWnd));
  // A call from our property page: the page's window hears this filter's notices from now on.
  if (tarvik::WindowHandle page = tarvik::CallingPage::Current())
    m_sink.SetPage(static_cast<HWND>(page));
  SetDirty(TRUE);
  return S_OK;
}
