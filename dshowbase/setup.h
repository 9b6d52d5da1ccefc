// Filter registration data, as the filter mapper takes it.
#pragma once

#include <dshow.h>

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

// Registers (or removes) one filter with IFilterMapper2 under pCategory (null: the DirectShow
// filters category), its name being the friendly name there.
HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister,
                            const CLSID* pCategory = nullptr);
