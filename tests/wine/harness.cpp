/*
 * Gives the test programs one way to reach the codec module, wire it into a filter graph and
 * predict its output. The command line fills two function-local stores; the module path in one of
 * them feeds both regsvr32 and the one LoadLibraryW call, so it has to be set before the first
 * object is asked for. Objects come straight from the module's class factory, Graph puts them
 * between a test source and a test sink, and Chain bundles these steps for one frame kind and
 * size. Expected runs the converter directly in the test process, for comparison with what the
 * sink received.
 */
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "converter.h"

namespace wt {

namespace {
// Being inside a function, the string is constructed on first use, so even a static initializer in
// another file finds it ready.
std::string& PathStore() {
  static std::string path;
  return path;
}

std::vector<std::string>& OptionStore() {
  static std::vector<std::string> options;
  return options;
}
}  // namespace

const std::string& TarvikPath() { return PathStore(); }

void SetOption(const std::string& arg) { OptionStore().push_back(arg); }

std::string Option(const std::string& name) {
  // The closing = belongs to the prefix, so asking for screen does not match --screenshot=a.png.
  // Asking for screenshot cuts off the 13 characters of --screenshot= and returns a.png; of
  // repeated options the first one wins.
  const std::string prefix = "--" + name + "=";
  for (const std::string& arg : OptionStore()) {
    if (arg.compare(0, prefix.size(), prefix) == 0) return arg.substr(prefix.size());
  }
  return {};
}

int RunProgram(const std::wstring& commandLine, DWORD guardMs) {
  std::wstring line = commandLine;  // CreateProcessW may write into it
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return -1;
  }
  // DWORD(-1) becomes -1 in the final cast, so running out of time reports the same value as a
  // failed start. The 1 given to TerminateProcess is not read back.
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(pi.hProcess, guardMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    TerminateProcess(pi.hProcess, 1);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return int(code);
}

int Regsvr32Module(const std::string& modulePath, bool unregister) {
  // The quote opened here is closed after the path, so a path with spaces stays one argument.
  std::wstring line = unregister ? L"regsvr32.exe /u /s \"" : L"regsvr32.exe /s \"";
  return RunProgram(line + WindowsPath(modulePath) + L"\"");
}

int Regsvr32(bool unregister) { return Regsvr32Module(TarvikPath(), unregister); }
void SetTarvikPath(const std::string& path) { PathStore() = path; }

HMODULE TarvikModule() {
  // The initializer runs once, so the first outcome sticks: a null from an empty path or a failed
  // load is returned from then on, even if SetTarvikPath is called later.
  static HMODULE module = [] {
    if (TarvikPath().empty()) return HMODULE(nullptr);
    return LoadLibraryW(WindowsPath(TarvikPath()).c_str());
  }();
  return module;
}

HRESULT CreateFromModule(HMODULE m, REFCLSID clsid, REFIID iid, void** ppv) {
  if (!m) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(m, "DllGetClassObject")));
  if (!get) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  // The factory is needed only for this call and is released on return; the new object lives on
  // through *ppv.
  ComPtr<IClassFactory> factory;
  HRESULT hr = get(clsid, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, iid, ppv);
}

HRESULT CreateTarvikObject(REFCLSID clsid, REFIID iid, void** out) {
  return CreateFromModule(TarvikModule(), clsid, iid, out);
}

HRESULT CreateTarvik(ComPtr<IBaseFilter>* out) {
  return CreateTarvikObject(CLSID_YuvCodec, IID_IBaseFilter, out->PutVoid());
}

// The table follows the order of Kind. The names of the YUV kinds also serve as the FOURCC text
// from which KindSubtype builds the GUID, so changing one changes the media type.
const char* KindName(int kind) {
  static const char* names[] = {"Y411", "Y422", "Y444", "Y800", "Y160", "RGB24"};
  return kind >= 0 && kind <= 5 ? names[kind] : "?";
}

GUID KindSubtype(int kind) {
  if (kind == kRGB24) return MEDIASUBTYPE_RGB24;
  return FourccSubtype(KindName(kind));
}

WORD KindBitCount(int kind) {
  static const WORD bits[] = {12, 16, 24, 8, 16, 24};
  return bits[kind];
}

long InputBytes(int kind, long w, long h) { return long(tarvik::InputSize(kind, w, h)); }

MediaType InputType(int kind, long w, long h, BOOL fixedSize) {
  // A subtype built from a FOURCC carries that code in Data1, which is also what biCompression
  // holds for such a format.
  DWORD compression = kind == kRGB24 ? BI_RGB : KindSubtype(kind).Data1;
  return VideoType(KindSubtype(kind), w, h, KindBitCount(kind), compression, InputBytes(kind, w, h),
                   fixedSize);
}

std::vector<uint8_t> MakeFrame(int kind, long w, long h, uint32_t seed, int dataBits) {
  std::vector<uint8_t> f(size_t(InputBytes(kind, w, h)));
  uint32_t x = seed * 2654435761u + 0x9E3779B9u;
  // An xorshift generator that starts at zero stays at zero and would fill the frame with zeros.
  if (x == 0) x = 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  if (kind == kY160) {
    // For 10 data bits the mask is (1 << 10) - 1 = 0x3FF. From 16 bits on the constant is used, so
    // a large dataBits cannot shift by the full width of the type.
    uint32_t mask = dataBits >= 16 ? 0xFFFF : (1u << dataBits) - 1;
    for (size_t i = 0; i + 1 < f.size(); i += 2) {
      // Samples are stored low byte first: 0x2A5 becomes the bytes A5 02.
      uint32_t v = next() & mask;
      f[i] = uint8_t(v);
      f[i + 1] = uint8_t(v >> 8);
    }
  } else {
    for (auto& b : f) b = uint8_t(next() >> 7);
  }
  return f;
}

std::vector<uint8_t> Uniform(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

HRESULT Apply(IYuvCodecSettings* s, const Settings& v) {
  return s->SetSettings(v.nDataBits, v.bConvert, v.nPattern, v.bOnePush, v.nAlgorithm, v.nRGain,
                        v.nGGain, v.nBGain, v.nNotifyTag, static_cast<HWND>(v.hNotifyWnd));
}

std::vector<uint8_t> Expected(int kind, long w, long h, const std::vector<uint8_t>& frame,
                              const Settings& settings, size_t srcBytes) {
  tarvik::ConverterState state;
  state.SetInputKind(tarvik::InputKind(kind));
  if (!state.SetFrameSize(w, h)) return {};
  state.ApplySettings(settings);
  // With the default srcBytes of SIZE_MAX the minimum is the whole frame; a smaller value imitates
  // a short sample.
  size_t n = std::min(srcBytes, frame.size());
  std::vector<uint8_t> out(size_t(tarvik::OutputFrameBytes(w, h)), 0);
  size_t produced = state.ConvertFrame(frame.data(), n, out.data(), out.size());
  // The buffer has the full output size and is then cut to the count ConvertFrame reports, so a
  // comparison covers the length as well as the bytes.
  out.resize(produced);
  return out;
}

HRESULT Graph::Build(ComPtr<TestSource> src, ComPtr<IBaseFilter> mid, ComPtr<TestSink> dst) {
  // The members take the filters before anything can fail, so the destructor can remove them after
  // an early return too.
  source = std::move(src);
  codec = std::move(mid);
  sink = std::move(dst);
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.PutVoid());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = graph.As(IID_IMediaControl, &control))) return hr;
  if (FAILED(hr = graph.As(IID_IMediaEvent, &events))) return hr;
  if (source && FAILED(hr = graph->AddFilter(source.Get(), L"test source"))) return hr;
  if (codec && FAILED(hr = graph->AddFilter(codec.Get(), L"codec"))) return hr;
  if (sink && FAILED(hr = graph->AddFilter(sink.Get(), L"test sink"))) return hr;
  return S_OK;
}

ComPtr<IPin> Graph::CodecPin(PIN_DIRECTION dir) {
  ComPtr<IEnumPins> e;
  if (!codec || FAILED(codec->EnumPins(e.Put()))) return {};
  IPin* p = nullptr;
  while (e->Next(1, &p, nullptr) == S_OK) {
    // Next hands over a reference, which Adopt takes without adding another; a pin of the wrong
    // direction is thus released at the end of each turn.
    ComPtr<IPin> pin = ComPtr<IPin>::Adopt(p);
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir) return pin;
  }
  return {};
}

FILTER_STATE Graph::CodecState() {
  // Starting from State_Running, a missing codec cannot be mistaken for a stopped one. The timeout
  // of 0 asks without waiting for a pending change of state.
  FILTER_STATE s = State_Running;
  if (codec) codec->GetState(0, &s);
  return s;
}

HRESULT Graph::ConnectInput() {
  ComPtr<IPin> in = CodecPin(PINDIR_INPUT);
  if (!in) return E_NOINTERFACE;
  // ConnectDirect puts no other filter in between, so a refusal shows up as an error instead of
  // being bridged by a converter.
  return graph->ConnectDirect(&source->Out(), in.Get(), nullptr);
}

HRESULT Graph::ConnectOutput(const AM_MEDIA_TYPE* pmt) {
  ComPtr<IPin> out = CodecPin(PINDIR_OUTPUT);
  if (!out) return E_NOINTERFACE;
  return graph->ConnectDirect(out.Get(), static_cast<IPin*>(&sink->In()), pmt);
}

HRESULT Graph::ConnectDirect() {
  return graph->ConnectDirect(&source->Out(), static_cast<IPin*>(&sink->In()), nullptr);
}

bool Graph::RunFrames(const std::vector<std::vector<uint8_t>>& frames, DWORD guardMs, int limit) {
  source->QueueFrames(frames, limit > 0, limit);
  // This has to come before Run: afterwards it could wipe out the end of stream of a quick source,
  // and the wait below would last until the guard time.
  sink->ResetEndOfStream();
  if (FAILED(control->Run())) return false;
  bool ended = sink->WaitEndOfStream(guardMs);
  control->Stop();
  return ended;
}

Graph::~Graph() {
  if (control) control->Stop();
  // Removing the filters breaks the connections, so that the filters can go.
  if (graph) {
    if (source) graph->RemoveFilter(source.Get());
    if (codec) graph->RemoveFilter(codec.Get());
    if (sink) graph->RemoveFilter(sink.Get());
  }
}

ComPtr<IYuvCodecSettings> SettingsOf(IBaseFilter* codec) {
  ComPtr<IYuvCodecSettings> s;
  if (codec) codec->QueryInterface(IID_IYuvCodecSettings, s.PutVoid());
  return s;
}

testing::AssertionResult Chain::Make(int kind_, long w_, long h_, bool keepData,
                                     long sinkAllocatorCap) {
  kind = kind_;
  w = w_;
  h = h_;
  ComPtr<IBaseFilter> codec;
  HRESULT hr = CreateTarvik(&codec);
  if (FAILED(hr)) return testing::AssertionFailure() << "create: " << HrString(hr);
  settings = SettingsOf(codec.Get());
  if (!settings) return testing::AssertionFailure() << "no IYuvCodecSettings";
  hr = g.Build(TestSource::Create(InputType(kind, w, h), InputBytes(kind, w, h) + 256), codec,
               TestSink::Create(TestSink::Accept::kRgb24, sinkAllocatorCap, keepData));
  if (FAILED(hr)) return testing::AssertionFailure() << "graph: " << HrString(hr);
  hr = g.ConnectInput();
  if (FAILED(hr)) return testing::AssertionFailure() << "input connection: " << HrString(hr);
  hr = g.ConnectOutput();
  if (FAILED(hr)) return testing::AssertionFailure() << "output connection: " << HrString(hr);
  return testing::AssertionSuccess();
}

std::vector<uint8_t> TintedMosaic(long w, long h) {
  std::vector<uint8_t> f(size_t(w * h), 120);
  // Odd rows get 70 in their even columns. A frame of 4 by 2 reads 120 120 120 120, then 70 120 70
  // 120, so one colour site is darker and a white balance has something to correct.
  for (long y = 1; y < h; y += 2)
    for (long x = 0; x < w; x += 2) f[size_t(y * w + x)] = 70;
  return f;
}

HRESULT SetBuffers(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props, long count, long bytes) {
  props->cBuffers = count;
  props->cbBuffer = bytes;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = alloc->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant other values than asked for, so the actual ones
  // decide. *props keeps the request, not the grant.
  return actual.cBuffers >= count && actual.cbBuffer >= bytes ? S_OK : E_FAIL;
}

void FinishWithin(DWORD guardMs, const char* what, const std::function<void()>& call) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread worker([&] {
    // COM is initialized per thread, so the worker needs its own CoInitializeEx before it makes
    // the call.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    call();
    CoUninitialize();
    SetEvent(done);
  });
  if (WaitForSingleObject(done, guardMs) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "%s did not return within %lu ms: stopping here\n", what,
                 static_cast<unsigned long>(guardMs));
    std::fflush(stderr);
    // Ends the process without waiting for the blocked thread or running destructors. Buffered
    // output would be lost with it, hence the flush before.
    TerminateProcess(GetCurrentProcess(), 3);
  }
  worker.join();
  CloseHandle(done);
}

MediaType PinType(IPin* pin) {
  AM_MEDIA_TYPE mt = {};
  if (FAILED(pin->ConnectionMediaType(&mt))) return MediaType();
  MediaType t = MediaType::From(mt);
  FreeMediaTypeFields(&mt);
  return t;
}

// ---- NoticeWindow ----

NoticeWindow::NoticeWindow() {
  // The static initializer registers the class once per process; a second registration of the same
  // name would fail.
  static ATOM atom = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &NoticeWindow::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TarvikTestNoticeWindow";
    return RegisterClassW(&wc);
  }();
  (void)atom;
  hwnd_ = CreateWindowExW(0, L"TarvikTestNoticeWindow", L"notices", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                          100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Proc finds its object through this slot. Messages sent while CreateWindowExW runs arrive
  // before it is filled, so Proc has to cope with null.
  if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, LONG_PTR(this));
}

NoticeWindow::~NoticeWindow() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

LRESULT CALLBACK NoticeWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ONEPUSH_RESULT) {
    auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) self->notices_.push_back({wp, lp});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The wt:: is needed: without it the name would mean this method, which would call itself without
// end.
void NoticeWindow::PumpPending() { wt::PumpPending(); }

bool NoticeWindow::PumpUntil(size_t count, DWORD guardMs) {
  DWORD start = GetTickCount();
  while (notices_.size() < count) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 0x20, which is 32 ms.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= guardMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, guardMs - elapsed, QS_ALLINPUT);
    PumpPending();
  }
  return true;
}

std::vector<CapturedSample> RunFor(IMediaControl* control, TestSink* sink, DWORD ms) {
  sink->ClearSamples();
  HRESULT hr = control->Run();
  EXPECT_TRUE(SUCCEEDED(hr)) << HrString(hr);
  Sleep(ms);
  FinishWithin(20000, "stopping the graph", [&] { control->Stop(); });
  return sink->Samples();
}

void Dismantle(IGraphBuilder* graph, IMediaControl* control,
               std::initializer_list<IBaseFilter*> filters) {
  if (control) control->Stop();
  if (!graph) return;
  for (IBaseFilter* f : filters)
    if (f) graph->RemoveFilter(f);
}

bool VersionRecord::Load(const std::wstring& path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return false;
  data.resize(size);
  return GetFileVersionInfoW(path.c_str(), 0, size, data.data()) != 0;
}

const void* VersionRecord::Query(const std::wstring& what, UINT* length) {
  void* p = nullptr;
  // The pointer leads into data, so it holds only until the record is loaded again or destroyed.
  if (!VerQueryValueW(data.data(), what.c_str(), &p, length)) return nullptr;
  return p;
}

std::wstring RegistryString(const std::wstring& key, const wchar_t* value) {
  WCHAR data[MAX_PATH] = {};
  DWORD cb = sizeof data - sizeof(WCHAR);
  // A value of another type, or one too long for the buffer, makes the call fail and comes back
  // empty just like a missing one.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &cb) !=
      ERROR_SUCCESS) {
    return {};
  }
  return data;
}

}  // namespace wt
