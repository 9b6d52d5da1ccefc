// The viewer's filter graph, in the system's graph manager:
//   camera -> tap -> [codec -> tap] -> video renderer
// (the codec for every kind but RGB24, inserted by its CLSID). The camera's capture pin offers
// the formats; the taps hand the frames to the viewer.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <optional>
#include <string>
#include <vector>

#include "comptr.h"
#include "formats.h"
#include "frame_tap.h"
#include "plan.h"
#include "tarvik_settings.h"

namespace viewer {

// A video capture device as the system device enumerator lists it.
struct CameraEntry {
  std::wstring name;  // its friendly name
  ComPtr<IMoniker> moniker;
};
std::vector<CameraEntry> ListCameras();

// What the graph shows, read from the camera's connection.
struct StreamInfo {
  tarvik::InputKind kind = tarvik::kInputNone;
  std::string formatName;  // as the lists name it
  int32_t width = 0, height = 0;
  int64_t sampleBytes = 0;
  int64_t avgTimePerFrame = 0;  // the connection's, else the pin's present format's
};

class CameraGraph {
 public:
  // The taps tell rawListener the camera's frames and shownListener the frames shown.
  CameraGraph(FrameListener* rawListener, FrameListener* shownListener);
  ~CameraGraph();
  CameraGraph(const CameraGraph&) = delete;
  CameraGraph& operator=(const CameraGraph&) = delete;

  // A new graph holding the camera alone; its capabilities read. False with *error set.
  bool Open(IMoniker* camera, std::string* error);
  void Close();
  bool IsOpen() const { return bool(m_camera); }
  const CapabilityTable& Capabilities() const { return m_caps; }

  // The capability's format block at the choice's interval.
  HRESULT TypeOf(const FormatChoice& choice, AM_MEDIA_TYPE** ppmt) const;
  // The capture pin's present format (GetFormat); the caller frees it with DeleteMediaType.
  HRESULT CurrentFormat(AM_MEDIA_TYPE** ppmt) const;

  // Sets the format on the capture pin and builds the chain to the renderer, whose video window
  // is a child of owner; messages of that window go to notify. The codec (kept from one chain
  // to the next, with its settings) gets the Bayer choice. False with *error set; the graph
  // then holds the camera alone.
  bool Show(const AM_MEDIA_TYPE& type, const BayerChoice& bayer, HWND owner, HWND notify,
            std::string* error);
  // Back to the camera alone, its pin unconnected (what the stream page wants to change).
  void TearDown();
  bool IsShowing() const { return bool(m_renderer); }
  const StreamInfo& Stream() const { return m_stream; }

  HRESULT Run();
  HRESULT Stop();
  // The renderer's window at this place in its owner.
  void PlaceVideo(int x, int y, int width, int height);
  // The part of the frame the renderer shows (all of it: width 0).
  void ShowPart(int x, int y, int width, int height);

  IGraphBuilder* Graph() const { return m_graph.Get(); }
  IBaseFilter* Camera() const { return m_camera.Get(); }
  IPin* CapturePin() const { return m_pin.Get(); }
  IBaseFilter* Codec() const { return m_codec.Get(); }
  IMediaEventEx* Events() const { return m_events.Get(); }
  // The codec's settings; null when the codec is not in the chain.
  ComPtr<IYuvCodecSettings> CodecSettings() const;
  // The camera's own mosaic (tarvik::BayerPattern), read through its driver's register
  // property set; none when it does not tell.
  std::optional<int32_t> Mosaic() const;
  // Frames the camera dropped; -1 when it does not count them.
  int64_t DroppedFrames() const;

 private:
  // The steps of Show: the filters into the graph, the codec's settings, the pins joined,
  // what streams read back from the connection, the renderer's window given its owner.
  bool BuildChain(const GraphPlan& plan, std::string* error);
  void ConfigureCodec(tarvik::InputKind kind, const BayerChoice& bayer);
  bool ConnectChain(const GraphPlan& plan, std::string* error);
  void ReadStream();
  void AttachWindow(HWND owner, HWND notify);
  bool Connect(IBaseFilter* from, IBaseFilter* to, const char* what, std::string* error);
  void RemoveChain();

  FrameListener* m_rawListener;
  FrameListener* m_shownListener;
  ComPtr<IGraphBuilder> m_graph;
  ComPtr<ICaptureGraphBuilder2> m_builder;
  ComPtr<IMediaControl> m_control;
  ComPtr<IMediaEventEx> m_events;
  ComPtr<IBaseFilter> m_camera;
  ComPtr<IPin> m_pin;
  ComPtr<IAMStreamConfig> m_config;
  CapabilityTable m_caps;
  ComPtr<IBaseFilter> m_codec;  // made once, kept with its settings
  ComPtr<IBaseFilter> m_rawTap, m_shownTap, m_renderer;
  StreamInfo m_stream;
};

}  // namespace viewer
