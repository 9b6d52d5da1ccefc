/*
 * Writes and removes the registry data that lets COM create the module's classes and lets
 * DirectShow list its filters. AMovieDllRegisterServer2 walks the factory table in two passes, one
 * for the COM server keys and one that hands the rows with filter setup data to
 * RegisterFilterSetup. Registering stops at the first failure, while removal takes the mapper
 * entries before the servers and carries on past failures.
 */
#include "register.h"

#include <cwchar>

namespace {

// "CLSID\{...}" for a class.
bool ClassKeyName(REFCLSID clsid, WCHAR* pszKey, size_t cch) {
  WCHAR szClsid[40];
  // The text form of a GUID is 38 characters plus the terminator, so 40 is enough; with the
  // "CLSID\" prefix the key takes 45 of the caller's 64.
  if (StringFromGUID2(clsid, szClsid, 40) == 0) return false;
  return SUCCEEDED(StringCchPrintfW(pszKey, cch, L"CLSID\\%ls", szClsid));
}

HRESULT SetStringValue(HKEY hKey, LPCWSTR pszName, LPCWSTR pszValue) {
  // REG_SZ data is sized in bytes and includes the terminator: "Both" gives (4 + 1) * 2 = 10.
  DWORD cb = static_cast<DWORD>((wcslen(pszValue) + 1) * sizeof(WCHAR));
  LONG lr = RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszValue), cb);
  return HRESULT_FROM_WIN32(lr);
}

HRESULT RegisterServer(REFCLSID clsid, LPCWSTR pszName, LPCWSTR pszModule) {
  WCHAR szKey[64];
  if (!ClassKeyName(clsid, szKey, 64)) return E_FAIL;
  HKEY hClass = nullptr;
  LONG lr = RegCreateKeyExW(HKEY_CLASSES_ROOT, szKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hClass,
                            nullptr);
  if (lr != ERROR_SUCCESS) return HRESULT_FROM_WIN32(lr);
  HRESULT hr = SetStringValue(hClass, nullptr, pszName);
  // Stays null when naming the class fails, so the cleanup below closes only what was opened.
  HKEY hServer = nullptr;
  if (SUCCEEDED(hr)) {
    lr = RegCreateKeyExW(hClass, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &hServer,
                         nullptr);
    hr = HRESULT_FROM_WIN32(lr);
  }
  if (SUCCEEDED(hr)) hr = SetStringValue(hServer, nullptr, pszModule);
  if (SUCCEEDED(hr)) hr = SetStringValue(hServer, L"ThreadingModel", L"Both");
  if (hServer) RegCloseKey(hServer);
  RegCloseKey(hClass);
  return hr;
}

HRESULT UnregisterServer(REFCLSID clsid) {
  WCHAR szKey[64];
  if (!ClassKeyName(clsid, szKey, 64)) return E_FAIL;
  LONG lr = RegDeleteTreeW(HKEY_CLASSES_ROOT, szKey);
  // A key that is already gone counts as removed, so unregistering twice succeeds.
  if (lr == ERROR_FILE_NOT_FOUND) return S_OK;
  return HRESULT_FROM_WIN32(lr);
}

}  // namespace

HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister,
                            const CLSID* pCategory) {
  if (!pSetup || !pSetup->clsID) return E_POINTER;
  if (!pCategory) pCategory = &CLSID_LegacyAmFilterCategory;
  // S_FALSE, for a thread that already has COM, is a success and must be balanced too. Only a
  // failure such as RPC_E_CHANGED_MODE skips CoUninitialize, and COM is then still usable on this
  // thread.
  HRESULT hrInit = CoInitialize(nullptr);
  ComPtr<IFilterMapper2> pMapper;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, pMapper.PutVoid());
  if (SUCCEEDED(hr)) {
    if (bRegister) {
      REGFILTER2 rf2 = {};
      // Version 1 makes the mapper read the pins as REGFILTERPINS, the type behind
      // AMOVIESETUP_PIN.
      rf2.dwVersion = 1;
      rf2.dwMerit = pSetup->dwMerit;
      rf2.cPins = pSetup->nPins;
      rf2.rgPins = pSetup->lpPin;
      hr = pMapper->RegisterFilter(*pSetup->clsID, pSetup->strName, nullptr, pCategory, nullptr,
                                   &rf2);
    } else {
      hr = pMapper->UnregisterFilter(pCategory, nullptr, *pSetup->clsID);
      // Removing what is not there is no failure.
      if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = S_OK;
    }
  }
  pMapper.Reset();  // before COM goes
  if (SUCCEEDED(hrInit)) CoUninitialize();
  return hr;
}

HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
  int cTemplates = 0;
  const CFactoryTemplate* pTemplates = DShowModuleTemplates(&cTemplates);
  WCHAR szModule[MAX_PATH];
  DWORD cch = GetModuleFileNameW(DShowModuleInstance(), szModule, MAX_PATH);
  // A path that does not fit is cut and MAX_PATH returned, so equality is a failure too; otherwise
  // a shortened path would be registered.
  if (cch == 0 || cch >= MAX_PATH) return E_FAIL;

  HRESULT hr = S_OK;
  if (bRegister) {
    // COM servers first: the filter mapper data refers to them.
    for (int i = 0; i < cTemplates && SUCCEEDED(hr); ++i) {
      hr = RegisterServer(*pTemplates[i].m_ClsID, pTemplates[i].m_Name, szModule);
    }
    for (int i = 0; i < cTemplates && SUCCEEDED(hr); ++i) {
      if (pTemplates[i].m_pAMovieSetup_Filter) {
        hr = RegisterFilterSetup(pTemplates[i].m_pAMovieSetup_Filter, TRUE,
                                 pTemplates[i].m_pCategory);
      }
    }
  } else {
    // Take everything down, reporting the first failure.
    for (int i = 0; i < cTemplates; ++i) {
      if (pTemplates[i].m_pAMovieSetup_Filter) {
        HRESULT hrOne = RegisterFilterSetup(pTemplates[i].m_pAMovieSetup_Filter, FALSE,
                                            pTemplates[i].m_pCategory);
        if (FAILED(hrOne) && SUCCEEDED(hr)) hr = hrOne;
      }
    }
    for (int i = 0; i < cTemplates; ++i) {
      HRESULT hrOne = UnregisterServer(*pTemplates[i].m_ClsID);
      if (FAILED(hrOne) && SUCCEEDED(hr)) hr = hrOne;
    }
  }
  return hr;
}
