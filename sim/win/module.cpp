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

// Listed in the video capture device category, not among the ordinary filters.
const AMOVIESETUP_FILTER kDeviceSetup = {
    &CLSID_SimCamera,
    SIMCAM_FRIENDLY_NAME,
    MERIT_DO_NOT_USE,
    sizeof(kPins) / sizeof(kPins[0]),
    kPins,
};

const CFactoryTemplate kTemplates[] = {
    {SIMCAM_FRIENDLY_NAME, &CLSID_SimCamera, CSimCameraFilter::CreateInstance, nullptr,
     &kDeviceSetup, &CLSID_VideoInputDeviceCategory},
};

}  // namespace

DSHOW_MODULE_EXPORTS(kTemplates)
