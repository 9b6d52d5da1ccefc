// A pass-through filter that shows the viewer every frame on its way: the camera's frames
// before the codec (for recording), the converted ones after it (for snapshots). Output type =
// input type; each sample is copied once into the downstream buffer, with its times and flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "streams.h"

namespace viewer {

// Told of each frame on the streaming thread; it must not block for long.
class FrameListener {
 public:
  virtual ~FrameListener() = default;
  // start: the sample's start time (100 ns) when it has one, else -1. type: the connection's.
  virtual void OnFrame(const uint8_t* data, size_t bytes, int64_t start,
                       const AM_MEDIA_TYPE& type) = 0;
};

class CFrameTap : public CTransformFilter {
 public:
  // A new tap with one reference for the caller, telling one or two listeners (second may be
  // null) of each frame.
  static ComPtr<IBaseFilter> Create(FrameListener* first, FrameListener* second = nullptr);

  HRESULT CheckInputType(const CMediaType* pmt) override;
  HRESULT CheckTransform(const CMediaType* pmtIn, CMediaType* pmtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
  // A type that changes on the stream keeps the buffers when the frame still fits them.
  bool OutputBuffersHold(const CMediaType* pmtOut) override;

 private:
  CFrameTap(FrameListener* first, FrameListener* second);

  FrameListener* m_pListeners[2];
  long m_cbBuffer = 0;  // the output buffers' size, once decided
};

}  // namespace viewer
