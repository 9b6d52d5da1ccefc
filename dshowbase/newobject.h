// The creation function of a factory table row, for any class made from its outer unknown.
#pragma once

#include <new>

#include "combase.h"

// A new object, or null with *phr = E_OUTOFMEMORY when there is no memory for it.
template <class T>
CUnknown* CALLBACK NewComObject(LPUNKNOWN pUnkOuter, HRESULT* phr) {
  CUnknown* pObject = new (std::nothrow) T(pUnkOuter);
  if (!pObject && phr) *phr = E_OUTOFMEMORY;
  return pObject;
}
