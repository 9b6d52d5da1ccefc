// What the simulated camera's Wine test programs share: simcam.ax registered and found as
// capture programs find it, a capture graph around it, its formats set through
// IAMStreamConfig, and the driver's property sets.
#pragma once

#include <string>
#include <vector>

#include "harness.h"
// After windows.h.
#include <tlhelp32.h>
#include "driver_records.h"
#include "simcam.h"

namespace wt {

inline const GUID kSubtypeY800 = FourccSubtype("Y800");
inline const GUID kSubtypeY422 = FourccSubtype("Y422");

// Converted once into the platform's GUID type, because IKsPropertySet takes the set as a
// reference to a GUID.
inline const GUID kPropsetFeatures = iidc::ToPlatformGuid<GUID>(iidc::PROPSETID_CAMERA_FEATURES);
inline const GUID kPropsetRegisters = iidc::ToPlatformGuid<GUID>(iidc::PROPSETID_CAMERA_REGISTERS);

inline std::wstring SimcamPath() { return WindowsPath(Option("simcam")); }

// regsvr32 on simcam.ax: 0 when it worked.
inline int RegisterSimcam(bool bRegister) { return Regsvr32Module(Option("simcam"), !bRegister); }

// Reads one string property of a device moniker. A failed bind, a missing property and a property
// that is not a string all come back as an empty string, which a caller comparing names treats as
// no match.
inline std::wstring BagString(IMoniker* moniker, const wchar_t* name) {
  ComPtr<IPropertyBag> bag;
  if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) return {};
  VARIANT v;
  // An empty variant asks Read for the value in whatever type it is stored, hence the check for
  // VT_BSTR afterwards.
  VariantInit(&v);
  std::wstring out;
  if (SUCCEEDED(bag->Read(name, &v, nullptr)) && v.vt == VT_BSTR) out = v.bstrVal;
  // Frees the BSTR that Read allocated; out holds its own copy by then.
  VariantClear(&v);
  return out;
}

// The video capture device of this friendly name, as a capture program finds it.
inline ComPtr<IMoniker> FindDevice(const wchar_t* friendlyName) {
  ComPtr<ICreateDevEnum> devices;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICreateDevEnum, devices.PutVoid()))) {
    return {};
  }
  ComPtr<IEnumMoniker> e;
  // An empty category answers S_FALSE with a null enumerator, so SUCCEEDED would let a null
  // pointer through to the loop.
  if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, e.Put(), 0) != S_OK) return {};
  IMoniker* m = nullptr;
  while (e->Next(1, &m, nullptr) == S_OK) {
    // Next has already added a reference for the caller. Adopting the pointer gives it up at the
    // end of each pass.
    ComPtr<IMoniker> moniker = ComPtr<IMoniker>::Adopt(m);
    if (BagString(moniker.Get(), L"FriendlyName") == friendlyName) return moniker;
  }
  return {};
}

// The class key relative to HKEY_CLASSES_ROOT. A GUID in braces takes 38 characters and the
// terminator, so 40 is enough.
inline std::wstring ClsidKey() {
  WCHAR sz[40];
  StringFromGUID2(CLSID_SimCamera, sz, 40);
  return std::wstring(L"CLSID\\") + sz;
}

// Registered once per program (each program runs in a prefix of its own).
inline void EnsureRegistered() {
  if (!FindDevice(SIMCAM_FRIENDLY_NAME)) {
    ASSERT_EQ(RegisterSimcam(true), 0);
  }
  // Looks again through the device enumerator, since an exit code of 0 does not show that the
  // camera is listed. A failed ASSERT leaves just this function; a caller that must stop wraps it
  // in ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(FindDevice(SIMCAM_FRIENDLY_NAME)) << "regsvr32 did not list the camera";
}

// Counts by walking a snapshot of the whole system's threads: a thread snapshot ignores the
// process id passed to it, so the owner is compared for each entry. Returns -1 when there is no
// snapshot.
inline int ThreadsOfThisProcess() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 te = {};
  // Thread32First fails unless the size is filled in beforehand.
  te.dwSize = sizeof te;
  int n = 0;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
    if (te.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snap);
  return n;
}

// A camera bound from its moniker in a graph of the capture graph builder, its capture pin's
// IAMStreamConfig found by pin category.
struct Capture {
  ComPtr<IBaseFilter> camera;
  ComPtr<ISimCamera> sim;
  ComPtr<IAMStreamConfig> config;
  ComPtr<IGraphBuilder> graph;
  ComPtr<ICaptureGraphBuilder2> builder;
  ComPtr<IMediaControl> control;
  ComPtr<IBaseFilter> codec;
  ComPtr<TestSink> sink;

  // Builds the parts in the order they depend on each other: camera, graph, builder, then the
  // pin's configuration. After a failure the members made so far stay set and the destructor takes
  // them apart.
  testing::AssertionResult Make() {
    ComPtr<IMoniker> device = FindDevice(SIMCAM_FRIENDLY_NAME);
    if (!device) return testing::AssertionFailure() << "camera not listed";
    HRESULT hr = device->BindToObject(nullptr, nullptr, IID_IBaseFilter, camera.PutVoid());
    if (FAILED(hr)) return testing::AssertionFailure() << "bind: " << HrString(hr);
    if (FAILED(hr = camera.As(IID_ISimCamera, &sim)))
      return testing::AssertionFailure() << "ISimCamera: " << HrString(hr);
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          graph.PutVoid());
    if (SUCCEEDED(hr)) hr = graph.As(IID_IMediaControl, &control);
    if (SUCCEEDED(hr))
      hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                            IID_ICaptureGraphBuilder2, builder.PutVoid());
    // Ties the builder to the graph that control runs, so what RenderStream connects is what Run
    // starts.
    if (SUCCEEDED(hr)) hr = builder->SetFiltergraph(graph.Get());
    if (SUCCEEDED(hr)) hr = graph->AddFilter(camera.Get(), L"camera");
    if (FAILED(hr)) return testing::AssertionFailure() << "graph: " << HrString(hr);
    // The interface comes from the capture pin itself, which is why ConnectDirect can ask config
    // for IPin.
    hr = builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(),
                                IID_IAMStreamConfig, config.PutVoid());
    if (FAILED(hr)) return testing::AssertionFailure() << "capture pin config: " << HrString(hr);
    return testing::AssertionSuccess();
  }

  // Camera [-> codec] -> sink through RenderStream of the capture category.
  testing::AssertionResult Render(ComPtr<TestSink> s, ComPtr<IBaseFilter> mid = {}) {
    sink = std::move(s);
    // Without mid this is null, which RenderStream takes as no filter to route through.
    codec = std::move(mid);
    HRESULT hr = graph->AddFilter(sink.Get(), L"sink");
    if (SUCCEEDED(hr) && codec) hr = graph->AddFilter(codec.Get(), L"codec");
    if (SUCCEEDED(hr))
      hr = builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), codec.Get(),
                                 sink.Get());
    if (FAILED(hr)) return testing::AssertionFailure() << "RenderStream: " << HrString(hr);
    return testing::AssertionSuccess();
  }

  // Camera -> sink pin to pin, nothing between.
  testing::AssertionResult ConnectDirect(ComPtr<TestSink> s) {
    sink = std::move(s);
    ComPtr<IPin> out;
    HRESULT hr = config.As(IID_IPin, &out);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(sink.Get(), L"sink");
    // No media type is given, so the two pins agree on one; the graph inserts no converter when
    // they cannot.
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(out.Get(), sink->Pin(), nullptr);
    if (FAILED(hr)) return testing::AssertionFailure() << "ConnectDirect: " << HrString(hr);
    return testing::AssertionSuccess();
  }

  // Runs for about ms milliseconds and stops; the samples of the run.
  std::vector<CapturedSample> RunFor(DWORD ms) { return wt::RunFor(control.Get(), sink.Get(), ms); }

  // Runs until count samples arrived (or guardMs ran out) and stops; the samples of the run.
  std::vector<CapturedSample> RunUntil(size_t count, DWORD guardMs) {
    // Drops the samples of earlier runs, or they would count towards this one.
    sink->ClearSamples();
    HRESULT hr = control->Run();
    EXPECT_TRUE(SUCCEEDED(hr)) << HrString(hr);
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
    // 0x20, 32 ms.
    for (DWORD start = GetTickCount();
         sink->SampleCount() < count && GetTickCount() - start < guardMs;)
      Sleep(5);
    FinishWithin(20000, "stopping the capture graph", [&] { control->Stop(); });
    // Read after Stop, so there may be more than count samples, or fewer when the guard time ran
    // out.
    return sink->Samples();
  }

  ~Capture() { Dismantle(graph.Get(), control.Get(), {camera.Get(), codec.Get(), sink.Get()}); }
};

// The capability of this kind and size (Format_7 when asked), with its format block.
inline int FindCaps(IAMStreamConfig* config, const GUID& subtype, LONG w, LONG h, bool bFormat7,
                    MediaType* type, VIDEO_STREAM_CONFIG_CAPS* caps) {
  int count = 0, size = 0;
  // GetStreamCaps writes a record of the driver's size into caps, so another size than the
  // caller's is refused.
  if (FAILED(config->GetNumberOfCapabilities(&count, &size)) || size != sizeof *caps) return -1;
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    if (config->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(caps)) != S_OK) continue;
    MediaType mt = MediaType::From(*pmt);
    DeleteMediaType(pmt);
    // A Format_7 mode is told by a range of cropping widths; a fixed mode has one width as minimum
    // and maximum.
    const bool f7 = caps->MinCroppingSize.cx != caps->MaxCroppingSize.cx;
    if (mt.subtype != subtype || f7 != bFormat7 || !mt.Vih()) continue;
    if (!f7 && (caps->MaxOutputSize.cx != w || caps->MaxOutputSize.cy != h)) continue;
    // A region has to fit in the sensor area: 640x480 is found in a 1600x1200 mode. A fixed mode
    // must match exactly.
    if (f7 && (caps->MaxOutputSize.cx < w || caps->MaxOutputSize.cy < h)) continue;
    *type = mt;
    return i;
  }
  return -1;
}

// A fixed format at an interval, or a Format_7 region of w x h, set through SetFormat.
inline HRESULT SetCameraFormat(IAMStreamConfig* config, const GUID& subtype, LONG w, LONG h,
                               bool bFormat7, REFERENCE_TIME interval) {
  MediaType mt;
  VIDEO_STREAM_CONFIG_CAPS caps;
  if (FindCaps(config, subtype, w, h, bFormat7, &mt, &caps) < 0) return E_FAIL;
  VIDEOINFOHEADER* vih = mt.Vih();
  vih->AvgTimePerFrame = interval;
  vih->bmiHeader.biWidth = w;
  vih->bmiHeader.biHeight = h;
  // The region starts at the sensor's top left corner.
  if (bFormat7) vih->rcSource = vih->rcTarget = RECT{0, 0, w, h};
  AM_MEDIA_TYPE view = mt.View();
  return config->SetFormat(&view);
}

// Register access takes two calls: Select stores an address in the driver, then the value record
// reads or writes there. Another Select between the two would redirect the access. Callers set
// props first.
struct Driver {
  ComPtr<IKsPropertySet> props;
  HRESULT Select(uint32_t address) {
    iidc::CameraRegisterRecord r = {};
    r.dwData = address;
    return props->Set(kPropsetRegisters, iidc::CAMREG_ADDRESS, &r, sizeof r, &r, sizeof r);
  }
  HRESULT Write(uint32_t address, uint32_t value) {
    HRESULT hr = Select(address);
    if (FAILED(hr)) return hr;
    iidc::CameraRegisterRecord r = {};
    r.dwData = value;
    return props->Set(kPropsetRegisters, iidc::CAMREG_VALUE, &r, sizeof r, &r, sizeof r);
  }
  // When Select fails, value is left untouched; when the Get fails, it is still overwritten from
  // the record, so hr has to be checked first.
  HRESULT Read(uint32_t address, uint32_t* value) {
    HRESULT hr = Select(address);
    if (FAILED(hr)) return hr;
    iidc::CameraRegisterRecord r = {};
    DWORD returned = 0;
    hr = props->Get(kPropsetRegisters, iidc::CAMREG_VALUE, &r, sizeof r, &r, sizeof r, &returned);
    *value = r.dwData;
    return hr;
  }
  template <class Record>
  HRESULT Set(const GUID& set, DWORD id, Record* r) {
    return props->Set(set, id, r, sizeof *r, r, sizeof *r);
  }
  template <class Record>
  HRESULT Get(const GUID& set, DWORD id, Record* r) {
    DWORD returned = 0;
    HRESULT hr = props->Get(set, id, r, sizeof *r, r, sizeof *r, &returned);
    // A success with another record length is turned into an error; other results pass unchanged.
    if (hr == S_OK && returned != sizeof *r) return E_UNEXPECTED;
    return hr;
  }
};

inline std::vector<SimCameraLogEntry> LogOf(ISimCamera* sim) {
  INT32 n = 0;
  sim->GetLogCount(&n);
  // A failed count leaves n at 0, and a negative one gives an empty log too. An entry that cannot
  // be read keeps its zeros, so positions still match the camera's log.
  std::vector<SimCameraLogEntry> log(size_t(n > 0 ? n : 0));
  for (INT32 i = 0; i < n; ++i) sim->GetLogEntry(i, &log[size_t(i)]);
  return log;
}

// A new camera object loaded from a saved stream (rewound first), and its driver; every step
// must answer S_OK.
inline testing::AssertionResult LoadSaved(IStream* file, ComPtr<IBaseFilter>* loaded,
                                          Driver* back) {
  LARGE_INTEGER zero = {};
  HRESULT hr = file->Seek(zero, STREAM_SEEK_SET, nullptr);
  // Reads the class id from the stream, creates that object and lets it load itself, hence the
  // rewind to where the id was written.
  if (hr == S_OK) hr = OleLoadFromStream(file, IID_IBaseFilter, loaded->PutVoid());
  if (hr == S_OK) hr = loaded->As(IID_IKsPropertySet, &back->props);
  if (hr != S_OK) return testing::AssertionFailure() << HrString(hr);
  return testing::AssertionSuccess();
}

// A camera created by its class id, outside any graph, so simcam.ax has to be registered before
// Make. The driver's property sets are asked of the filter itself.
struct CameraObject {
  ComPtr<IBaseFilter> filter;
  ComPtr<ISimCamera> sim;
  Driver driver;
  testing::AssertionResult Make() {
    HRESULT hr = CoCreateInstance(CLSID_SimCamera, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  filter.PutVoid());
    if (SUCCEEDED(hr)) hr = filter.As(IID_ISimCamera, &sim);
    if (SUCCEEDED(hr)) hr = filter.As(IID_IKsPropertySet, &driver.props);
    if (FAILED(hr)) return testing::AssertionFailure() << HrString(hr);
    return testing::AssertionSuccess();
  }
};

}  // namespace wt
