// Module entry of solmet.ax: the class factory table of the three camera pages, the exports and
// the extension call of the Video-for-Windows-to-WDM mapper.
#include "camera_pages.h"
#include "newobject.h"
#include "solmet.h"
#include "stream_page.h"
#include "streams.h"
// After windows.h.
#include <prsht.h>

namespace {

// Pages only: no row has filter setup data, so the module registers no filter.
const CFactoryTemplate kTemplates[] = {
    {L"Quor Video Proc Amp Property Page", &CLSID_VideoProcAmpPage, NewComObject<CVideoProcAmpPage>,
     nullptr, nullptr},
    {L"Quor Camera Control Property Page", &CLSID_CameraControlPage,
     NewComObject<CCameraControlPage>, nullptr, nullptr},
    {L"Quor Stream Control Property Page", &CLSID_StreamControlPage,
     NewComObject<CStreamControlPage>, nullptr, nullptr},
};

}  // namespace

DSHOW_MODULE_EXPORTS(kTemplates)

// The mapper offers the driver's I/O control function and a callback that adds property sheet
// pages; the pages reach the camera through the capture filter instead, so none is added here.
extern "C" DWORD WINAPI VFWWDMExtension(LPVOID /*pfnDeviceIoControl*/,
                                        LPFNADDPROPSHEETPAGE /*pfnAddPropertyPage*/,
                                        LPARAM /*lParam*/) {
  return 0;
}
