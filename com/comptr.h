// ComPtr<T>: holds one reference to a COM interface and releases it when it goes. Depends on
// the IUnknown declaration alone, so code without DirectShow (the tool's imaging code) uses it.
#pragma once

#include <unknwn.h>

#include <cstddef>

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Adds a reference of its own; the caller keeps its reference.
  explicit ComPtr(T* p) : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
  ComPtr(ComPtr&& o) noexcept : m_p(o.Detach()) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& o) {
    if (o.m_p) o.m_p->AddRef();
    Attach(o.m_p);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) Attach(o.Detach());
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Takes over a reference the caller holds (releasing the one held before).
  void Attach(T* p) {
    T* pOld = m_p;
    m_p = p;
    if (pOld) pOld->Release();
  }
  // A ComPtr that takes over a reference the caller holds.
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.m_p = p;
    return c;
  }
  // Gives up the reference to the caller.
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  void Reset() { Attach(nullptr); }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

  // The address for an out parameter; what was held is released first.
  T** Put() {
    Reset();
    return &m_p;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  // Hands out a new reference (or null) through an out parameter.
  void CopyTo(T** pp) const {
    *pp = m_p;
    if (m_p) m_p->AddRef();
  }

  // QueryInterface into *pOut; E_POINTER when nothing is held.
  template <class U>
  HRESULT As(REFIID iid, ComPtr<U>* pOut) const {
    if (!m_p) {
      pOut->Reset();
      return E_POINTER;
    }
    HRESULT hr = m_p->QueryInterface(iid, pOut->PutVoid());
    if (FAILED(hr)) pOut->Reset();
    return hr;
  }

 private:
  T* m_p = nullptr;
};
