// What the Windows test programs share: loading tarvik.ax, building a filter graph with the
// system's filter graph manager, test frames, the conversion core's expected output, and a
// client window that collects one-push notices.
#pragma once

#include "com_util.h"
#include "test_sink.h"
#include "test_source.h"

#include <gtest/gtest.h>
#include <ocidl.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "converter.h"
#include "tarvik_settings.h"

namespace wt {

// Path of tarvik.ax given on the command line (--tarvik=PATH); empty when not given.
const std::string& TarvikPath();
void SetTarvikPath(const std::string& path);

// Other --name=value options of the command line (gtest's own are gone by then).
void SetOption(const std::string& arg);
// The value of --name=value; empty when not given.
std::string Option(const std::string& name);

// Runs a program of the Wine prefix (command line as typed) and returns its exit code, or -1
// when it could not be started or did not end within guardMs.
int RunProgram(const std::wstring& commandLine, DWORD guardMs = 120000);
// regsvr32 [/u] /s on a module (a Linux path is mapped), as an installer would; its exit code.
int Regsvr32Module(const std::string& modulePath, bool unregister);
// The same on tarvik.ax.
int Regsvr32(bool unregister);

// The module, loaded once per process with LoadLibrary.
HMODULE TarvikModule();
// A new object through a module's DllGetClassObject (no registration involved).
HRESULT CreateFromModule(HMODULE module, REFCLSID clsid, REFIID iid, void** ppv);
// A new object of tarvik.ax's class clsid.
HRESULT CreateTarvikObject(REFCLSID clsid, REFIID iid, void** out);
// A new filter object of tarvik.ax.
HRESULT CreateTarvik(ComPtr<IBaseFilter>* out);

enum Kind { kY411 = 0, kY422 = 1, kY444 = 2, kY800 = 3, kY160 = 4, kRGB24 = 5 };
const char* KindName(int kind);
GUID KindSubtype(int kind);
WORD KindBitCount(int kind);
// Bytes of one input frame of the kind.
long InputBytes(int kind, long w, long h);
// The camera's media type for the kind (VideoInfo, biSizeImage = the input size).
MediaType InputType(int kind, long w, long h, BOOL fixedSize = FALSE);

// Deterministic pseudo-random bytes; for Y160 the 16-bit samples keep to dataBits bits.
std::vector<uint8_t> MakeFrame(int kind, long w, long h, uint32_t seed, int dataBits = 10);
std::vector<uint8_t> Uniform(size_t n, uint8_t v);

// The settings of one SetSettings call.
using Settings = tarvik::Settings;
HRESULT Apply(IYuvCodecSettings* s, const Settings& v);

// What the conversion core makes of the first srcBytes bytes of the frame.
std::vector<uint8_t> Expected(int kind, long w, long h, const std::vector<uint8_t>& frame,
                              const Settings& settings, size_t srcBytes = SIZE_MAX);

// Source -> [tarvik] -> sink in a graph made by CoCreateInstance(CLSID_FilterGraph).
struct Graph {
  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  ComPtr<TestSource> source;
  ComPtr<IBaseFilter> codec;  // null in a direct source -> sink graph
  ComPtr<TestSink> sink;

  // Makes the graph and adds the filters given.
  HRESULT Build(ComPtr<TestSource> src, ComPtr<IBaseFilter> mid, ComPtr<TestSink> dst);
  // Pins of the codec by direction.
  ComPtr<IPin> CodecPin(PIN_DIRECTION dir);
  // The codec's own state (State_Running when it does not say).
  FILTER_STATE CodecState();
  HRESULT ConnectInput();                                     // source -> codec
  HRESULT ConnectOutput(const AM_MEDIA_TYPE* pmt = nullptr);  // codec -> sink
  HRESULT ConnectDirect();                                    // source -> sink
  // Queues the frames, runs the graph, waits for end of stream at the sink, stops.
  // Returns false when end of stream did not arrive within the (generous) guard time.
  // With limit > 0 the frames are pushed over and over until limit samples went out.
  bool RunFrames(const std::vector<std::vector<uint8_t>>& frames, DWORD guardMs = 60000,
                 int limit = 0);
  ~Graph();
};

ComPtr<IYuvCodecSettings> SettingsOf(IBaseFilter* codec);
// The pin's ConnectionMediaType; an empty type when it is not connected.
MediaType PinType(IPin* pin);

// A running graph source -> tarvik -> sink for frames of one kind and size.
struct Chain {
  Graph g;
  ComPtr<IYuvCodecSettings> settings;
  int kind = kY800;
  long w = 0, h = 0;

  // The source's buffers hold a frame and some more, for oversized samples.
  testing::AssertionResult Make(int kind_, long w_, long h_, bool keepData = true,
                                long sinkAllocatorCap = 0);
  long OutBytes() const { return 3 * w * h; }
};

// A Bayer frame whose sites of one row parity and column parity are darker than the rest.
std::vector<uint8_t> TintedMosaic(long w, long h);

// Asks the allocator for count buffers of bytes each, with the other wishes of *props; E_FAIL
// when it grants fewer or smaller ones.
HRESULT SetBuffers(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props, long count, long bytes);

// Runs call on another thread and waits for it up to guardMs. A call still blocked then would
// hang the program at its end, so the program stops there with a message naming what.
void FinishWithin(DWORD guardMs, const char* what, const std::function<void()>& call);

// Runs the graph for about ms milliseconds, stops it and returns what the sink received.
std::vector<CapturedSample> RunFor(IMediaControl* control, TestSink* sink, DWORD ms);
// Stops the graph and takes the filters out of it (null ones are skipped).
void Dismantle(IGraphBuilder* graph, IMediaControl* control,
               std::initializer_list<IBaseFilter*> filters);

// A string value under HKEY_CLASSES_ROOT (null value: the key's default); empty when missing.
std::wstring RegistryString(const std::wstring& key, const wchar_t* value);

// A module's version record as GetFileVersionInfo reads it.
struct VersionRecord {
  std::vector<BYTE> data;
  bool Load(const std::wstring& path);
  // VerQueryValue of what; null when the record has no such value.
  const void* Query(const std::wstring& what, UINT* length);
};

// A property frame's side of a page: records the status changes the page reports.
class RecordingPageSite : public SingleInterface<IPropertyPageSite, &IID_IPropertyPageSite> {
 public:
  STDMETHODIMP OnStatusChange(DWORD dwFlags) override {
    status.push_back(dwFlags);
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID* pLocaleID) override {
    if (!pLocaleID) return E_POINTER;
    *pLocaleID = LOCALE_USER_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP GetPageContainer(IUnknown** ppUnk) override {
    if (ppUnk) *ppUnk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  std::vector<DWORD> status;
};

// A top-level window property pages live in, never shown: the pages work the same, and showing
// and destroying a visible window costs seconds under Wine.
class HostWindow {
 public:
  HostWindow();
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND Handle() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// A top-level window of the process: the first of that class, or with no class the first
// visible one; null when it has none (yet).
HWND ProcessWindow(DWORD process, const wchar_t* className = nullptr);
// Pumps this thread's messages until done() or guardMs ran out; false when it ran out.
bool PumpUntil(const std::function<bool()>& done, DWORD guardMs);
// Pumps whatever is queued now.
void PumpPending();
// Pumps this thread's messages for ms milliseconds.
void PumpFor(DWORD ms);

std::wstring WindowText(HWND hwnd);
// A window below root (root itself included) with this id (0: any) and text (null: any);
// null if none.
HWND FindControl(HWND root, int id, const wchar_t* text);

// A top-level window of a registered class that records WM_ONEPUSH_RESULT notices.
class NoticeWindow {
 public:
  NoticeWindow();
  ~NoticeWindow();
  HWND Handle() const { return hwnd_; }
  struct Notice {
    WPARAM wParam;
    LPARAM lParam;
  };
  // Pumps this thread's messages until at least count notices arrived or guardMs ran out.
  bool PumpUntil(size_t count, DWORD guardMs);
  // Pumps whatever is queued now.
  void PumpPending();
  std::vector<Notice> Notices() const { return notices_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND hwnd_ = nullptr;
  std::vector<Notice> notices_;
};

}  // namespace wt
