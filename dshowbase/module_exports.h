// The entry points of a DirectShow module over its factory table, written once for every module:
// a module's source says DSHOW_MODULE_EXPORTS(kTemplates) after its table, and its .def file
// names the exports (DllMain, DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer). Registration makes a COM server of every row and registers each row's
// filter setup data in the row's category.
#pragma once

#include "factory.h"
#include "register.h"

#define DSHOW_MODULE_EXPORTS(templates)                                                   \
  extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {           \
    return DShowDllMain(hInstance, dwReason, templates,                                   \
                        int(sizeof(templates) / sizeof((templates)[0])));                 \
  }                                                                                       \
  STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {                   \
    return DShowDllGetClassObject(rclsid, riid, ppv);                                     \
  }                                                                                       \
  STDAPI DllCanUnloadNow() { return DShowDllCanUnloadNow(); }                             \
  STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }                   \
  STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
