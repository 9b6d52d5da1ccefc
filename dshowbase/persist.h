// CPersistStream: IPersistStream with a dirty flag and a file version. The object that derives
// from it supplies IUnknown and GetClassID; it writes and reads its own data through the hooks.
#pragma once

#include <dshow.h>

class CPersistStream : public IPersistStream {
 public:
  CPersistStream(IUnknown* pUnkOuter, HRESULT* phr);
  virtual ~CPersistStream();

  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(IStream* pStm) override;
  STDMETHODIMP Save(IStream* pStm, BOOL fClearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override;

  HRESULT SetDirty(BOOL fDirty);

  // Version written ahead of the data; 0 writes none.
  virtual DWORD GetSoftwareVersion() { return 0; }
  virtual HRESULT WriteToStream(IStream*) { return S_OK; }
  virtual HRESULT ReadFromStream(IStream*) { return S_OK; }
  // Bytes WriteToStream writes at most.
  virtual int SizeMax() { return 0; }

 protected:
  DWORD m_dwFileVersion = 0;  // version of the data last loaded
  volatile LONG m_bDirty = FALSE;
};
