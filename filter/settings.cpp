// IYuvCodecSettings of CYuvCodec: the settings live in the ConverterState, under csSettings.
#include "yuvcodec.h"

// Both pointers are checked before either is written, so a failed call leaves the caller's data
// untouched. The fields all come from the one result of ReadSettings rather than from separate
// reads of the state.
STDMETHODIMP CYuvCodec::GetSettings(INT32* pnDataBits, CodecSettings* pSettings) {
  if (!pnDataBits || !pSettings) return E_POINTER;
  tarvik::FrameSettings fs = tarvik::ReadSettings(m_state);
  *pnDataBits = fs.nDataBits;
  pSettings->bConvert = fs.bConvert;
  pSettings->nPattern = fs.nPattern;
  pSettings->bOnePush = fs.bOnePush;
  pSettings->nAlgorithm = fs.nAlgorithm;
  pSettings->nRGain = fs.nRGain;
  pSettings->nGGain = fs.nGGain;
  pSettings->nBGain = fs.nBGain;
  return S_OK;
}

STDMETHODIMP CYuvCodec::SetSettings(INT32 nDataBits, INT32 bConvert, INT32 nPattern,
                                    INT32 bOnePush, INT32 nAlgorithm, INT32 nRGain, INT32 nGGain,
                                    INT32 nBGain, INT32 nNotifyTag, HWND hNotifyWnd) {
  // Filled by field name because the arguments are nearly all INT32: two swapped ones would still
  // compile. No value is checked or clamped here; they reach ApplySettings as the client gave
  // them.
  tarvik::SettingsUpdate update;
  update.nDataBits = nDataBits;
  update.bConvert = bConvert;
  update.nPattern = nPattern;
  update.bOnePush = bOnePush;
  update.nAlgorithm = nAlgorithm;
  update.nRGain = nRGain;
  update.nGGain = nGGain;
  update.nBGain = nBGain;
  update.nNotifyTag = nNotifyTag;
  update.hNotifyWnd = hNotifyWnd;
  tarvik::ApplySettings(m_state, update);
  SetDirty(TRUE);
  return S_OK;
}
