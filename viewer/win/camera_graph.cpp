/*
 * Builds and runs the DirectShow graph that carries frames from a camera to a video window. Open
 * binds the camera, creates the graph and reads the formats; Show sets one format, adds the taps,
 * the renderer and, where the plan asks, the YUV codec, and joins their pins. RemoveChain undoes
 * Show, and Close also lets go of the camera and the graph. The COM members carry the state:
 * m_camera set means open, m_renderer set means a chain exists. COM must be initialised on the
 * calling thread.
 */
#include "camera_graph.h"

#include <cstdlib>

#include "driver_records.h"
#include "mosaic.h"
#include "mtype.h"
#include "iidc_rates.h"
#include "stream_caps.h"
#include "win_text.h"

namespace viewer {
namespace {

// Gives an empty name when the property bag or the name cannot be read; ListCameras leaves such a
// device out. The text is copied before VariantClear frees the BSTR.
std::wstring FriendlyName(IMoniker* moniker) {
  ComPtr<IPropertyBag> bag;
  if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) return {};
  VARIANT v;
  VariantInit(&v);
  std::wstring name;
  if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) name = v.bstrVal;
  VariantClear(&v);
  return name;
}

// Returns the first pin of the wanted direction, connected or not, or null when the filter is null
// or has none. Next hands over a reference to the pin, which Adopt takes so that it is released on
// the way round the loop.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
  ComPtr<IEnumPins> pins;
  if (!filter || FAILED(filter->EnumPins(pins.Put()))) return {};
  IPin* p = nullptr;
  while (pins->Next(1, &p, nullptr) == S_OK) {
    ComPtr<IPin> pin = ComPtr<IPin>::Adopt(p);
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == wanted) return pin;
  }
  return {};
}

// What the lists call the format of a video header ("" for a code they do not know).
std::string NameOfHeader(const VIDEOINFOHEADER& vih) {
  return iidc::FormatNameOf(vih.bmiHeader.biCompression);
}

std::string Describe(const AM_MEDIA_TYPE& type) {
  const VIDEOINFOHEADER* vih = VideoHeaderOf(type);
  if (!vih) return "this format";
  // The height of a bitmap header is negative for top-down images, so the sign is dropped for
  // display.
  std::string text = NameOfHeader(*vih) + " " + std::to_string(vih->bmiHeader.biWidth) + "x" +
                     std::to_string(std::labs(vih->bmiHeader.biHeight));
  // Frame times are in units of 100 ns: 333333 gives about 30 frames per second. Zero means the
  // rate is not stated, and it is left out.
  if (vih->AvgTimePerFrame > 0)
    text += " at " + iidc::FormatRate(1e7 / double(vih->AvgTimePerFrame)) + " frames per second";
  return text;
}

}  // namespace

std::vector<CameraEntry> ListCameras() {
  std::vector<CameraEntry> cameras;
  ComPtr<ICreateDevEnum> devices;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICreateDevEnum, devices.PutVoid())))
    return cameras;
  ComPtr<IEnumMoniker> e;
  // S_FALSE: the category is empty.
  if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, e.Put(), 0) != S_OK)
    return cameras;
  IMoniker* m = nullptr;
  while (e->Next(1, &m, nullptr) == S_OK) {
    ComPtr<IMoniker> moniker = ComPtr<IMoniker>::Adopt(m);
    std::wstring name = FriendlyName(moniker.Get());
    if (!name.empty()) cameras.push_back({name, moniker});
  }
  return cameras;
}

// The listeners are kept as plain pointers, handed to the taps when a chain is built; this class
// does not delete them.
CameraGraph::CameraGraph(FrameListener* rawListener, FrameListener* shownListener)
    : m_rawListener(rawListener), m_shownListener(shownListener) {}

CameraGraph::~CameraGraph() { Close(); }

bool CameraGraph::Open(IMoniker* moniker, std::string* error) {
  // Opening again starts from nothing, so no filter or capability of the previous camera is mixed
  // with the new one. The failure exits below call Close too, so that IsOpen is false after them.
  Close();
  SetErrorInfo(0, nullptr);  // what the camera's module says, not an earlier error
  HRESULT hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, m_camera.PutVoid());
  if (FAILED(hr)) {
    *error = "The camera cannot be opened: " + ComErrorText(hr) + ".";
    Close();
    return false;
  }
  hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                        m_graph.PutVoid());
  if (SUCCEEDED(hr)) hr = m_graph.As(IID_IMediaControl, &m_control);
  if (SUCCEEDED(hr)) hr = m_graph.As(IID_IMediaEventEx, &m_events);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                          IID_ICaptureGraphBuilder2, m_builder.PutVoid());
  // The capture builder must know the graph before it is asked to find pins or interfaces, and the
  // camera must be in the graph before it is connected.
  if (SUCCEEDED(hr)) hr = m_builder->SetFiltergraph(m_graph.Get());
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_camera.Get(), L"Camera");
  if (FAILED(hr)) {
    *error = "The system's filter graph is not available: " + HresultText(hr) + ".";
    Close();
    return false;
  }
  // Asks for the capture pin by category, since a camera may also have preview or still pins.
  // FALSE accepts the pin whether or not it is connected.
  hr = m_builder->FindPin(m_camera.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                          FALSE, 0, m_pin.Put());
  if (SUCCEEDED(hr)) hr = m_pin.As(IID_IAMStreamConfig, &m_config);
  if (FAILED(hr)) {
    *error = "The camera has no capture pin with stream configuration: " + HresultText(hr) + ".";
    Close();
    return false;
  }
  iidc::ReadCapabilities(m_config.Get(), &m_caps);  // an empty table says what went wrong
  if (m_caps.Entries().empty()) {
    *error = "The camera lists no video formats.";
    Close();
    return false;
  }
  return true;
}

void CameraGraph::Close() {
  // The chain goes first, while the graph and its control interface are still there to stop it and
  // remove the filters. m_codec is not released here, so its settings carry over to the next
  // camera.
  TearDown();
  if (m_graph && m_camera) m_graph->RemoveFilter(m_camera.Get());
  m_config = nullptr;
  m_pin = nullptr;
  m_camera = nullptr;
  m_caps.Clear();
  m_builder = nullptr;
  m_events = nullptr;
  m_control = nullptr;
  m_graph = nullptr;
}

HRESULT CameraGraph::TypeOf(const FormatChoice& choice, AM_MEDIA_TYPE** ppmt) const {
  // The choice holds a position in the capability table; the driver is asked by the index stored
  // in that entry.
  const iidc::StreamCapability* cap = m_caps.At(choice.capability);
  if (!cap || !m_config) return E_INVALIDARG;
  VIDEO_STREAM_CONFIG_CAPS caps = {};
  HRESULT hr = m_config->GetStreamCaps(cap->index, ppmt, reinterpret_cast<BYTE*>(&caps));
  if (FAILED(hr)) return hr;
  VIDEOINFOHEADER* vih = VideoHeaderOf(**ppmt);
  // Changes the frame time in the block the driver allocated for this call. An interval of 0
  // leaves the driver's own. On success the block belongs to the caller, who frees it with
  // DeleteMediaType.
  if (vih && choice.interval > 0) vih->AvgTimePerFrame = choice.interval;
  return S_OK;
}

HRESULT CameraGraph::CurrentFormat(AM_MEDIA_TYPE** ppmt) const {
  return m_config ? m_config->GetFormat(ppmt) : E_UNEXPECTED;
}

bool CameraGraph::Connect(IBaseFilter* from, IBaseFilter* to, const char* what,
                          std::string* error) {
  // For the camera, the pin found in Open is used, because the first output pin need not be the
  // capture pin, the one whose format was set.
  ComPtr<IPin> out = from == m_camera.Get() ? m_pin : PinOf(from, PINDIR_OUTPUT);
  ComPtr<IPin> in = PinOf(to, PINDIR_INPUT);
  // ConnectDirect joins exactly these two pins, whereas an ordinary graph connection may insert
  // converters between them. The null type leaves the format to the pins. A missing pin is
  // reported as E_UNEXPECTED.
  HRESULT hr = out && in ? m_graph->ConnectDirect(out.Get(), in.Get(), nullptr) : E_UNEXPECTED;
  if (SUCCEEDED(hr)) return true;
  *error =
      std::string("The ") + what + " does not take the camera's frames: " + HresultText(hr) + ".";
  return false;
}

bool CameraGraph::Show(const AM_MEDIA_TYPE& type, const BayerChoice& bayer, HWND owner, HWND notify,
                       std::string* error) {
  // The old chain goes first, even if the new format is then refused: the format is set on an
  // unconnected pin, and a failure leaves the camera alone in the graph.
  TearDown();
  if (!m_graph) {
    *error = "No camera is open.";
    return false;
  }
  const VIDEOINFOHEADER* vih = VideoHeaderOf(type);
  const std::string name = vih ? NameOfHeader(*vih) : "";
  // The plan is checked before SetFormat, so a format that cannot be shown does not change the
  // camera.
  const GraphPlan plan = PlanFor(KindOfFormatName(name), name);
  if (!plan.shown) {
    *error = "The viewer cannot show " + Describe(type) + ": " + plan.problem + ".";
    return false;
  }
  HRESULT hr = m_config->SetFormat(const_cast<AM_MEDIA_TYPE*>(&type));
  if (FAILED(hr)) {
    *error = "The camera cannot send " + Describe(type) + ": " + HresultText(hr) + ".";
    return false;
  }
  if (!BuildChain(plan, error)) return false;
  // Must come after BuildChain, because CodecSettings gives null until the shown tap exists, and
  // before ConnectChain, so that the codec's pins are joined with the new settings in place.
  if (plan.codec) ConfigureCodec(KindOfFormatName(name), bayer);
  // BuildChain cleans up after its own failures; a failed connection leaves its filters in the
  // graph, so they are removed here.
  if (!ConnectChain(plan, error)) {
    RemoveChain();
    return false;
  }
  ReadStream();
  AttachWindow(owner, notify);
  return true;
}

bool CameraGraph::BuildChain(const GraphPlan& plan, std::string* error) {
  HRESULT hr = S_OK;
  // The codec is created on first need and reused afterwards. A failure here comes before anything
  // was added to the graph, so there is nothing to remove.
  if (plan.codec && !m_codec) {
    hr = CoCreateInstance(CLSID_YuvCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          m_codec.PutVoid());
    if (FAILED(hr)) {
      *error = "The YUV codec (tarvik.ax) is not registered: " + HresultText(hr) + ".";
      return false;
    }
  }
  // Without a codec the camera's frames are also the frames shown, so the one tap serves both
  // listeners. With a codec, the second tap behind it tells the shown listener instead.
  m_rawTap = CFrameTap::Create(m_rawListener, plan.codec ? nullptr : m_shownListener);
  if (plan.codec) m_shownTap = CFrameTap::Create(m_shownListener);
  hr = m_rawTap && (!plan.codec || m_shownTap) ? S_OK : E_OUTOFMEMORY;
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          m_renderer.PutVoid());
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_rawTap.Get(), L"Camera frames");
  if (SUCCEEDED(hr) && plan.codec) hr = m_graph->AddFilter(m_codec.Get(), L"Zelk YUV Codec");
  if (SUCCEEDED(hr) && plan.codec) hr = m_graph->AddFilter(m_shownTap.Get(), L"Shown frames");
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_renderer.Get(), L"Video Renderer");
  if (FAILED(hr)) {
    *error = "The preview cannot be built: " + HresultText(hr) + ".";
    RemoveChain();
    return false;
  }
  return true;
}

void CameraGraph::ConfigureCodec(tarvik::InputKind kind, const BayerChoice& bayer) {
  ComPtr<IYuvCodecSettings> settings = CodecSettings();
  INT32 bits = 0;
  ::CodecSettings current = {};
  if (!settings || FAILED(settings->GetSettings(&bits, &current))) return;
  // Starts from the codec's present settings and lays the Bayer choice over them. If they cannot
  // be read, the codec stays as it is and the preview still goes ahead.
  const tarvik::Settings s =
      CodecSettingsFor(tarvik::FromClient(bits, current, -1, nullptr), kind, bayer);
  settings->SetSettings(s.nDataBits, s.bConvert, s.nPattern, 0, s.nAlgorithm, s.nRGain, s.nGGain,
                        s.nBGain, -1, nullptr);
}

bool CameraGraph::ConnectChain(const GraphPlan& plan, std::string* error) {
  // Joined from the camera onwards, so the format is settled upstream before the next filter is
  // asked. The && chain stops at the first failure, and *error then names that filter. Without a
  // codec the raw tap feeds the renderer directly.
  IBaseFilter* last = plan.codec ? m_shownTap.Get() : m_rawTap.Get();
  return Connect(m_camera.Get(), m_rawTap.Get(), "frame tap", error) &&
         (!plan.codec || (Connect(m_rawTap.Get(), m_codec.Get(), "YUV codec", error) &&
                          Connect(m_codec.Get(), m_shownTap.Get(), "frame tap", error))) &&
         Connect(last, m_renderer.Get(), "video renderer", error);
}

void CameraGraph::ReadStream() {
  // What is shown, from the camera's connection.
  AM_MEDIA_TYPE mt = {};
  if (SUCCEEDED(m_pin->ConnectionMediaType(&mt))) {
    if (const VIDEOINFOHEADER* c = VideoHeaderOf(mt)) {
      m_stream.formatName = NameOfHeader(*c);
      m_stream.kind = KindOfFormatName(m_stream.formatName);
      m_stream.width = c->bmiHeader.biWidth;
      m_stream.height = std::labs(c->bmiHeader.biHeight);
      // A sample size of 0 in the media type falls back to the image size in the bitmap header.
      m_stream.sampleBytes = mt.lSampleSize > 0 ? mt.lSampleSize : c->bmiHeader.biSizeImage;
      m_stream.avgTimePerFrame = c->AvgTimePerFrame;
    }
    // ConnectionMediaType fills a structure on the stack, so just its contents are freed; the
    // block from CurrentFormat below is allocated whole and needs DeleteMediaType.
    FreeMediaType(mt);
  }
  AM_MEDIA_TYPE* present = nullptr;
  // The connected type may lack a frame time, so the pin's present format is asked for it. If that
  // has none either, the value stays at 0 or below.
  if (m_stream.avgTimePerFrame <= 0 && SUCCEEDED(CurrentFormat(&present))) {
    if (const VIDEOINFOHEADER* p = VideoHeaderOf(*present))
      m_stream.avgTimePerFrame = p->AvgTimePerFrame;
    DeleteMediaType(present);
  }
}

void CameraGraph::AttachWindow(HWND owner, HWND notify) {
  ComPtr<IVideoWindow> window;
  // A renderer without a window interface is not an error: Show still succeeds. PlaceVideo gives
  // the window its position and makes it visible.
  if (FAILED(m_renderer.As(IID_IVideoWindow, &window))) return;
  window->put_Owner(reinterpret_cast<OAHWND>(owner));
  window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  window->put_MessageDrain(reinterpret_cast<OAHWND>(notify));
}

void CameraGraph::RemoveChain() {
  // Stops the graph before touching it, as filters cannot be disconnected while streaming. The
  // null checks let this run on a half-built chain, or on none.
  if (m_control) m_control->Stop();
  ComPtr<IVideoWindow> window;
  if (m_renderer && SUCCEEDED(m_renderer.As(IID_IVideoWindow, &window))) {
    // The window is hidden before it loses its owner, or it would appear for a moment as a window
    // of its own. Clearing the owner and the drain ends the passing of messages to the viewer's
    // windows.
    window->put_Visible(OAFALSE);
    window->put_MessageDrain(0);
    window->put_Owner(0);
  }
  for (IBaseFilter* f : {m_renderer.Get(), m_shownTap.Get(), m_codec.Get(), m_rawTap.Get()})
    if (f && m_graph) m_graph->RemoveFilter(f);  // disconnects its pins
  // m_codec is left out on purpose of these releases: it is out of the graph but keeps its
  // settings for the next chain.
  m_renderer = nullptr;
  m_shownTap = nullptr;
  m_rawTap = nullptr;
  m_stream = StreamInfo{};
}

void CameraGraph::TearDown() { RemoveChain(); }

HRESULT CameraGraph::Run() { return m_control ? m_control->Run() : E_UNEXPECTED; }
HRESULT CameraGraph::Stop() { return m_control ? m_control->Stop() : E_UNEXPECTED; }

void CameraGraph::PlaceVideo(int x, int y, int width, int height) {
  ComPtr<IVideoWindow> window;
  if (!m_renderer || FAILED(m_renderer.As(IID_IVideoWindow, &window))) return;
  window->SetWindowPosition(x, y, width, height);
  window->put_Visible(OATRUE);
}

void CameraGraph::ShowPart(int x, int y, int width, int height) {
  ComPtr<IBasicVideo> video;
  if (!m_renderer || FAILED(m_renderer.As(IID_IBasicVideo, &video))) return;
  // Going back to the whole frame uses the default source position, so the caller need not know
  // the frame's size.
  if (width <= 0)
    video->SetDefaultSourcePosition();
  else
    video->SetSourcePosition(x, y, width, height);
}

ComPtr<IYuvCodecSettings> CameraGraph::CodecSettings() const {
  ComPtr<IYuvCodecSettings> settings;
  // m_codec outlives its chain, so its presence alone does not tell whether it is in use. The
  // shown tap is created for codec chains and released with them, and so answers that.
  if (m_codec && m_shownTap) m_codec.As(IID_IYuvCodecSettings, &settings);
  return settings;
}

std::optional<int32_t> CameraGraph::Mosaic() const {
  ComPtr<IKsPropertySet> properties;
  if (!m_camera || FAILED(m_camera.As(IID_IKsPropertySet, &properties))) return std::nullopt;
  const GUID set = iidc::ToPlatformGuid<GUID>(iidc::PROPSETID_CAMERA_REGISTERS);
  // The driver's register access: the address is set, then the value read from the same record.
  return CameraMosaic([&](uint32_t address, uint32_t* value) {
    // The one record serves as both instance data and property data in the two calls. If either
    // fails, *value is left untouched and false tells CameraMosaic that the register could not be
    // read.
    iidc::CameraRegisterRecord record = {};
    record.dwData = address;
    DWORD returned = 0;
    if (FAILED(properties->Set(set, iidc::CAMREG_ADDRESS, &record, sizeof record, &record,
                               sizeof record)) ||
        FAILED(properties->Get(set, iidc::CAMREG_VALUE, &record, sizeof record, &record,
                               sizeof record, &returned)))
      return false;
    *value = record.dwData;
    return true;
  });
}

int64_t CameraGraph::DroppedFrames() const {
  ComPtr<IAMDroppedFrames> dropped;
  long count = 0;
  // No open camera, no dropped-frames interface and a failing count all give -1, which StatusParts
  // shows as "not counted"; 0 means that the camera counts and has dropped none.
  if (!m_builder || !m_camera ||
      FAILED(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, m_camera.Get(),
                                      IID_IAMDroppedFrames, dropped.PutVoid())) ||
      FAILED(dropped->GetNumDropped(&count)))
    return -1;
  return count;
}

}  // namespace viewer
