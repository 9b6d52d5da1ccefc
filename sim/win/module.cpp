// Module entry of simcam.ax: the class factory table, the capture device registration and the
// exports.
#include "simcam.h"
#include "simcam_filter.h"
#include "streams.h"

namespace {

const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL},
};

WCHAR kCapturePinName[] = L"Capture";

const AMOVIESETUP_PIN kPins[] = {
    {kCapturePinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr,
     sizeof(kOutputTypes) / sizeof(kOutputTypes[0]), kOutputTypes},
};

// Listed in the video capture device category, not among the ordinary filters: the row in the
// table carries no setup data, so the base registration makes the COM server only.
const AMOVIESETUP_FILTER kDeviceSetup = {
    &CLSID_SimCamera, SIMCAM_FRIENDLY_NAME, MERIT_DO_NOT_USE, sizeof(kPins) / sizeof(kPins[0]),
    kPins,
};

const CFactoryTemplate kTemplates[] = {
    {SIMCAM_FRIENDLY_NAME, &CLSID_SimCamera, CSimCameraFilter::CreateInstance, nullptr, nullptr},
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  return DShowDllMain(hInstance, dwReason, kTemplates, sizeof(kTemplates) / sizeof(kTemplates[0]));
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return DShowDllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return DShowDllCanUnloadNow(); }

STDAPI DllRegisterServer() {
  HRESULT hr = AMovieDllRegisterServer2(TRUE);
  if (SUCCEEDED(hr))
    hr = RegisterFilterSetup(&kDeviceSetup, TRUE, &CLSID_VideoInputDeviceCategory);
  return hr;
}

// Takes everything down, reporting the first failure.
STDAPI DllUnregisterServer() {
  HRESULT hr = RegisterFilterSetup(&kDeviceSetup, FALSE, &CLSID_VideoInputDeviceCategory);
  HRESULT hrServer = AMovieDllRegisterServer2(FALSE);
  return FAILED(hr) ? hr : hrServer;
}
