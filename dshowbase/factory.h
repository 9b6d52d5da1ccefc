// The class factory and the module's table of creatable objects (one row per class). The
// module hands its table and instance to the base layer once, from its DllMain.
#pragma once

#include "combase.h"
#include "setup.h"

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

struct CFactoryTemplate {
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;  // null: registered, but not created by this module yet
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;
  // Where the setup data is registered; null: the DirectShow filters category.
  const CLSID* m_pCategory = nullptr;

  bool IsClassID(REFCLSID rclsid) const { return *m_ClsID == rclsid; }
  CUnknown* CreateInstance(LPUNKNOWN pUnkOuter, HRESULT* phr) const {
    return m_lpfnNew(pUnkOuter, phr);
  }
};

// Called by the module's DllMain on DLL_PROCESS_ATTACH: the table (which must outlive the
// module's use of the base layer) and the module instance; runs every row's init routine.
void DShowAttachModule(HINSTANCE hInstance, const CFactoryTemplate* pTemplates, int cTemplates);
// Called on DLL_PROCESS_DETACH: runs every row's init routine with FALSE.
void DShowDetachModule();
// The whole of a module's DllMain: attaches the table on process attach (without thread
// notifications), detaches it on process detach; TRUE for every reason.
BOOL DShowDllMain(HINSTANCE hInstance, DWORD dwReason, const CFactoryTemplate* pTemplates,
                  int cTemplates);
// What DShowAttachModule was given (null and 0 before it was called).
HINSTANCE DShowModuleInstance();
const CFactoryTemplate* DShowModuleTemplates(int* pcTemplates);

class CClassFactory : public IClassFactory {
 public:
  explicit CClassFactory(const CFactoryTemplate* pTemplate);
  virtual ~CClassFactory();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL fLock) override;

  // Outstanding LockServer(TRUE) calls and live factories.
  static LONG ServerLocks();

 private:
  const CFactoryTemplate* m_pTemplate;
  volatile LONG m_cRef = 0;
};

// The module's DllGetClassObject and DllCanUnloadNow over its table.
HRESULT DShowDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT DShowDllCanUnloadNow();
