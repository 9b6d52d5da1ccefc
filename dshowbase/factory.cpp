/*
 * Publishes a module's table of classes through COM. DShowAttachModule must store the table first,
 * since class lookup and the init routines read it through g_module and factories keep pointers to
 * its rows. A class request finds its row by CLSID and gets a CClassFactory for it, whose
 * CreateInstance builds the object. Live factories and server locks share one counter, which
 * together with the count of live CUnknown objects decides whether the DLL may unload.
 */
#include "factory.h"

#include <new>

namespace {

volatile LONG g_cServerLocks = 0;

// The module this copy of the base layer is linked into, as its DllMain handed it over.
struct Module {
  HINSTANCE hInstance = nullptr;
  const CFactoryTemplate* pTemplates = nullptr;
  int cTemplates = 0;
};
Module g_module;

void InitClasses(BOOL bLoading) {
  for (int i = 0; i < g_module.cTemplates; ++i) {
    const CFactoryTemplate& row = g_module.pTemplates[i];
    if (row.m_lpfnInit) row.m_lpfnInit(bLoading, row.m_ClsID);
  }
}

}  // namespace

void DShowAttachModule(HINSTANCE hInstance, const CFactoryTemplate* pTemplates, int cTemplates) {
  g_module.hInstance = hInstance;
  g_module.pTemplates = pTemplates;
  // A null table counts as zero rows, so the loops over it never read through the null pointer.
  g_module.cTemplates = pTemplates ? cTemplates : 0;
  InitClasses(TRUE);
}

void DShowDetachModule() { InitClasses(FALSE); }

BOOL DShowDllMain(HINSTANCE hInstance, DWORD dwReason, const CFactoryTemplate* pTemplates,
                  int cTemplates) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(hInstance);
    DShowAttachModule(hInstance, pTemplates, cTemplates);
  } else if (dwReason == DLL_PROCESS_DETACH) {
    DShowDetachModule();
  }
  return TRUE;
}

HINSTANCE DShowModuleInstance() { return g_module.hInstance; }

const CFactoryTemplate* DShowModuleTemplates(int* pcTemplates) {
  *pcTemplates = g_module.cTemplates;
  return g_module.pTemplates;
}

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate) : m_pTemplate(pTemplate) {
  // One live factory plus two LockServer(TRUE) calls makes 3; the DLL stays loaded until all three
  // are undone.
  InterlockedIncrement(&g_cServerLocks);
}

CClassFactory::~CClassFactory() { InterlockedDecrement(&g_cServerLocks); }

LONG CClassFactory::ServerLocks() { return InterlockedCompareExchange(&g_cServerLocks, 0, 0); }

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CClassFactory::Release() {
  LONG cRef = InterlockedDecrement(&m_cRef);
  // The result comes from the local cRef because m_cRef is gone after the delete.
  if (cRef == 0) delete this;
  return static_cast<ULONG>(cRef);
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregating outer object must ask for our inner IUnknown.
  if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;

  HRESULT hr = S_OK;
  CUnknown* pObj = m_pTemplate->CreateInstance(pUnkOuter, &hr);
  // A creation function may return null without setting hr; that is reported as out of memory.
  if (!pObj) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  // Hold the object while asking, so a failed request frees it.
  pObj->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = pObj->NonDelegatingQueryInterface(riid, ppv);
  // On success the object's count goes 0, 1, 2, 1, leaving the caller's reference; on failure it
  // goes 0, 1, 0, which deletes the object.
  pObj->NonDelegatingRelease();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    InterlockedIncrement(&g_cServerLocks);
  } else {
    InterlockedDecrement(&g_cServerLocks);
  }
  return S_OK;
}

HRESULT DShowDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < g_module.cTemplates; ++i) {
    const CFactoryTemplate* pTemplate = &g_module.pTemplates[i];
    if (!pTemplate->IsClassID(rclsid)) continue;
    // Refusing here also keeps CClassFactory::CreateInstance from calling a null m_lpfnNew.
    if (!pTemplate->m_lpfnNew) return CLASS_E_CLASSNOTAVAILABLE;
    auto* pFactory = new (std::nothrow) CClassFactory(pTemplate);
    if (!pFactory) return E_OUTOFMEMORY;
    pFactory->AddRef();
    *ppv = static_cast<IClassFactory*>(pFactory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DShowDllCanUnloadNow() {
  return (CUnknown::ObjectsActive() == 0 && CClassFactory::ServerLocks() == 0) ? S_OK : S_FALSE;
}
