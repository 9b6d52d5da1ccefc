// Client header of the YUV codec filter (tarvik.ax): its class identifiers, the settings
// interface and the one-push notice. Include it from any C++ program built against the
// Windows SDK or mingw-w64; nothing else of the project is needed.
#ifndef TARVIK_SETTINGS_H
#define TARVIK_SETTINGS_H

#include <windows.h>
#include <unknwn.h>

// The filter, "Zelk YUV Codec". Its pins are "XForm In" and "XForm Out" (IBaseFilter::FindPin,
// IPin::QueryPinInfo); the filter mapper lists them as "Input" and "Output", the names of the
// registration only.
static const GUID CLSID_YuvCodec = {
    0x641394DC, 0x6443, 0x47B8, {0x83, 0x93, 0xCB, 0x08, 0x53, 0x1C, 0x56, 0xD8}};
// Its property page, "Zelk YUV Codec Property Page".
static const GUID CLSID_YuvCodecPropertyPage = {
    0x641394DD, 0x6443, 0x47B8, {0x83, 0x93, 0xCB, 0x08, 0x53, 0x1C, 0x56, 0xD8}};
// IYuvCodecSettings.
static const GUID IID_IYuvCodecSettings = {
    0x641394DE, 0x6443, 0x47B8, {0x83, 0x93, 0xCB, 0x08, 0x53, 0x1C, 0x56, 0xD8}};

// Posted to the registered client window when a one-push white balance ends:
// wParam 0, lParam the tag given to SetSettings. (The filter's own page gets wParam = address
// of three ints: red, green, blue gains in hundredths.)
#define WM_ONEPUSH_RESULT (WM_USER + 40)

// The seven codec settings, in this order.
typedef struct CodecSettings {
  INT32 bConvert;    // Bayer conversion on (non-zero) / off
  INT32 nPattern;    // 0 GB/RG, 1 BG/GR, 2 RG/GB, 3 GR/BG
  INT32 bOnePush;    // 1 requests a one-push white balance, 0 cancels it
  INT32 nAlgorithm;  // 1 = 3x3 kernel, 2 = 5x5 kernel
  INT32 nRGain;      // gains in hundredths: 100 = x1.00
  INT32 nGGain;
  INT32 nBGain;
} CodecSettings;

#ifdef __cplusplus
struct IYuvCodecSettings : public IUnknown {
  // E_POINTER (nothing written) when either pointer is null.
  virtual HRESULT STDMETHODCALLTYPE GetSettings(INT32* pnDataBits, CodecSettings* pSettings) = 0;
  // Always S_OK. nDataBits: 16, 10, 12 or 14. A null hNotifyWnd keeps the window set before.
  // Every call restarts the 2000 ms one-push time-out.
  virtual HRESULT STDMETHODCALLTYPE SetSettings(INT32 nDataBits, INT32 bConvert, INT32 nPattern,
                                                INT32 bOnePush, INT32 nAlgorithm, INT32 nRGain,
                                                INT32 nGGain, INT32 nBGain, INT32 nNotifyTag,
                                                HWND hNotifyWnd) = 0;
};
#endif

#endif  // TARVIK_SETTINGS_H
