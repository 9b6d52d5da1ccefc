// COM object plumbing: the non-delegating unknown, aggregation and the module's object count.
#pragma once

#include <dshow.h>

#include "comptr.h"

// The IUnknown of the object itself. When the object is aggregated, the outer object holds
// this one and clients see the outer unknown through the object's interfaces. The layout is
// that of IUnknown, so a pointer to it can be handed out as the inner IUnknown.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

class CUnknown : public INonDelegatingUnknown {
 public:
  // pName names the object for a reader of the code only (may be null; nothing keeps it);
  // pUnkOuter is the outer unknown, or null.
  CUnknown(const WCHAR* pName, IUnknown* pUnkOuter);
  virtual ~CUnknown();
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  // The unknown our interfaces delegate to: the outer one, or our own.
  IUnknown* GetOwner() const { return m_pUnknown; }

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // Objects alive in this module (for DllCanUnloadNow).
  static LONG ObjectsActive();

 protected:
  volatile LONG m_cRef = 0;

 private:
  IUnknown* m_pUnknown;
};

// Adds a reference to pUnk and hands it out through ppv.
HRESULT GetInterface(IUnknown* pUnk, void** ppv);

// The three IUnknown methods of an interface implemented by a CUnknown: forward to the owner.
#define DECLARE_IUNKNOWN                                                      \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {             \
    return GetOwner()->QueryInterface(riid, ppv);                             \
  }                                                                           \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }     \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
