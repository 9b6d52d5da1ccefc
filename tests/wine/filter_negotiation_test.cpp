// tarvik.ax as a COM object and in connection: interfaces, pins, settings defaults, media types
// in and out, buffer sizes asked of the downstream allocator, registration.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "harness.h"

namespace wt {
namespace {

// Exercises the codec filter from outside, first as a bare COM object and then between a test
// source and a test sink in a filter graph. The fixture creates a fresh filter for each test,
// while table-driven tests build another one per row so that no row inherits a connection.
// Connection order matters: the input pin goes first, because the output type, frame size and
// buffer request are all derived from the input type. Later tests replace the source while the
// output stays connected, and check the types held at both ends of that connection as well as the
// frames delivered. Expected pictures come from the same harness function for whichever kind and
// size is in use.
class FilterTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // codec without checking it again.
    ASSERT_FALSE(TarvikPath().empty()) << "run with --tarvik=PATH";
    ASSERT_NE(nullptr, TarvikModule()) << "LoadLibrary failed for " << TarvikPath();
    HRESULT hr = CreateTarvik(&codec);
    ASSERT_EQ(S_OK, hr) << HrString(hr);
    ASSERT_TRUE(codec);
  }
  ComPtr<IBaseFilter> codec;
};

// Each row pairs an interface with the exact result wanted. The refused rows matter as much as the
// granted ones: pin and property page interfaces must not be reachable from the filter object
// itself.
TEST_F(FilterTest, ExposesExactlyItsInterfaces) {
  struct Case {
    const char* name;
    const IID* iid;
    HRESULT want;
  };
  const Case cases[] = {
      {"IUnknown", &IID_IUnknown, S_OK},
      {"IPersist", &IID_IPersist, S_OK},
      {"IMediaFilter", &IID_IMediaFilter, S_OK},
      {"IBaseFilter", &IID_IBaseFilter, S_OK},
      {"IYuvCodecSettings", &IID_IYuvCodecSettings, S_OK},
      {"ISpecifyPropertyPages", &IID_ISpecifyPropertyPages, S_OK},
      {"IPersistStream", &IID_IPersistStream, E_NOINTERFACE},
      {"IPropertyPage", &IID_IPropertyPage, E_NOINTERFACE},
      {"IPin", &IID_IPin, E_NOINTERFACE},
      {"IMemInputPin", &IID_IMemInputPin, E_NOINTERFACE},
  };
  // COM guarantees one fixed IUnknown pointer per object, so this pointer serves as the object's
  // identity for the comparisons in the loop.
  ComPtr<IUnknown> identity;
  ASSERT_EQ(S_OK, codec->QueryInterface(IID_IUnknown, identity.PutVoid()));
  for (const Case& c : cases) {
    // The pointer starts with a non-null junk value. After a refusal it must be null, which shows
    // that the filter cleared it rather than left it alone.
    void* p = reinterpret_cast<void*>(1);
    HRESULT hr = codec->QueryInterface(*c.iid, &p);
    EXPECT_EQ(c.want, hr) << c.name << ": " << HrString(hr);
    if (SUCCEEDED(hr)) {
      ASSERT_NE(nullptr, p) << c.name;
      // Every interface leads back to the same object.
      ComPtr<IUnknown> u = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(p));
      ComPtr<IUnknown> back;
      EXPECT_EQ(S_OK, u->QueryInterface(IID_IUnknown, back.PutVoid())) << c.name;
      EXPECT_EQ(identity.Get(), back.Get()) << c.name;
    } else {
      EXPECT_EQ(nullptr, p) << c.name;
    }
  }
  // A null output pointer has to be answered with an error code even for an interface the filter
  // does support.
  EXPECT_EQ(E_POINTER, codec->QueryInterface(IID_IBaseFilter, nullptr));
}

TEST_F(FilterTest, ReportsItsClassAndItsPropertyPage) {
  // Starting from GUID_NULL makes a call that returns S_OK without writing the class id fail the
  // comparison.
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(S_OK, codec->GetClassID(&clsid));
  EXPECT_EQ(GuidString(CLSID_YuvCodec), GuidString(clsid));

  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(S_OK, codec.As(IID_ISpecifyPropertyPages, &pages));
  // GetPages allocates the array and the caller owns it, hence the CoTaskMemFree at the end. The
  // structure is cleared first so that a call that stores nothing is caught by the checks on count
  // and pointer.
  CAUUID list = {};
  ASSERT_EQ(S_OK, pages->GetPages(&list));
  ASSERT_EQ(1u, list.cElems);
  ASSERT_NE(nullptr, list.pElems);
  EXPECT_EQ("{641394DD-6443-47B8-8393-CB08531C56D8}", GuidString(list.pElems[0]));
  CoTaskMemFree(list.pElems);
}

// A single enumerator walks both pins, so the table also fixes their order, input before output.
// Each pin is checked for name, direction, owner and the round trip from its id through FindPin.
TEST_F(FilterTest, HasAnInputAndAnOutputPinWithTheirNames) {
  ComPtr<IEnumPins> e;
  ASSERT_EQ(S_OK, codec->EnumPins(e.Put()));
  struct Want {
    const wchar_t* name;
    PIN_DIRECTION dir;
  };
  const Want want[] = {{L"XForm In", PINDIR_INPUT}, {L"XForm Out", PINDIR_OUTPUT}};
  for (const Want& w : want) {
    IPin* raw = nullptr;
    ULONG got = 0;
    ASSERT_EQ(S_OK, e->Next(1, &raw, &got));
    ASSERT_EQ(1u, got);
    // Next hands out a counted pin, so the raw pointer is adopted at once and released at the end
    // of the pass.
    ComPtr<IPin> pin = ComPtr<IPin>::Adopt(raw);
    PIN_INFO info = {};
    ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
    EXPECT_STREQ(w.name, info.achName);
    EXPECT_EQ(w.dir, info.dir);
    // QueryPinInfo adds a reference to the filter it returns, which the caller must give back.
    // Adopting it does that, and the pointer also shows that the pin belongs to this filter.
    ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    EXPECT_EQ(codec.Get(), owner.Get());
    PIN_DIRECTION d;
    ASSERT_EQ(S_OK, pin->QueryDirection(&d));
    EXPECT_EQ(w.dir, d);
    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, pin->QueryId(&id));
    ComPtr<IPin> found;
    // The text of the id is not checked, only that the filter resolves it to the very same pin
    // object. The id string is allocated for the caller and freed below.
    EXPECT_EQ(S_OK, codec->FindPin(id, found.Put()));
    EXPECT_EQ(pin.Get(), found.Get());
    CoTaskMemFree(id);
  }
  IPin* extra = nullptr;
  // After two pins the enumerator must be at its end. A null count pointer is allowed here because
  // only one item is asked for.
  EXPECT_EQ(S_FALSE, e->Next(1, &extra, nullptr));
}

TEST_F(FilterTest, NewFilterHasDefaultSettings) {
  ComPtr<IYuvCodecSettings> s = SettingsOf(codec.Get());
  ASSERT_TRUE(s);
  INT32 bits = 0;
  // All seven fields start at -1, a value that none of the defaults has, so a field that
  // GetSettings forgot to write fails its comparison.
  CodecSettings cs = {-1, -1, -1, -1, -1, -1, -1};
  ASSERT_EQ(S_OK, s->GetSettings(&bits, &cs));
  EXPECT_EQ(10, bits);
  EXPECT_EQ(0, cs.bConvert);
  EXPECT_EQ(0, cs.nPattern);
  EXPECT_EQ(0, cs.bOnePush);
  EXPECT_EQ(1, cs.nAlgorithm);
  EXPECT_EQ(100, cs.nRGain);
  EXPECT_EQ(100, cs.nGGain);
  EXPECT_EQ(100, cs.nBGain);

  // The bit count keeps 1234 when the other pointer is null, so both pointers have to be checked
  // before anything is stored through either of them.
  INT32 untouched = 1234;
  EXPECT_EQ(E_POINTER, s->GetSettings(&untouched, nullptr));
  EXPECT_EQ(1234, untouched);
  EXPECT_EQ(E_POINTER, s->GetSettings(nullptr, &cs));
}

TEST_F(FilterTest, SettingsRoundTripUnvalidated) {
  ComPtr<IYuvCodecSettings> s = SettingsOf(codec.Get());
  ASSERT_TRUE(s);
  // Pattern 7 and the gains -5 and 1000 must be accepted and come back unchanged: SetSettings
  // stores what it is given and does no range check or clamping. The last two arguments are not
  // read back here.
  ASSERT_EQ(S_OK, s->SetSettings(12, 1, 7, 0, 2, 150, -5, 1000, 3, nullptr));
  INT32 bits = 0;
  CodecSettings cs = {};
  ASSERT_EQ(S_OK, s->GetSettings(&bits, &cs));
  EXPECT_EQ(12, bits);
  EXPECT_EQ(1, cs.bConvert);
  EXPECT_EQ(7, cs.nPattern);
  EXPECT_EQ(0, cs.bOnePush);
  EXPECT_EQ(2, cs.nAlgorithm);
  EXPECT_EQ(150, cs.nRGain);
  EXPECT_EQ(-5, cs.nGGain);
  EXPECT_EQ(1000, cs.nBGain);

  // A second filter object starts from the defaults again.
  ComPtr<IBaseFilter> other;
  ASSERT_EQ(S_OK, CreateTarvik(&other));
  // bits and cs still hold the first filter's 12, 1 and 150, so a call that wrote nothing would
  // fail below. The default values show that settings belong to one filter object and are not
  // shared through the module.
  ASSERT_EQ(S_OK, SettingsOf(other.Get())->GetSettings(&bits, &cs));
  EXPECT_EQ(10, bits);
  EXPECT_EQ(0, cs.bConvert);
  EXPECT_EQ(100, cs.nRGain);
}

ULONG RefCount(IUnknown* u) {
  // Release returns the count after its decrement, so this pair reads the current count and leaves
  // it unchanged. The object must be alive and must not be used by another thread at that moment,
  // or the number means nothing.
  u->AddRef();
  return u->Release();
}

TEST_F(FilterTest, EnumerationAndGraphMembershipLeaveNoReferenceBehind) {
  // Only the difference between the readings matters, not the number itself. Each block below is a
  // scope of its own, so that everything it acquired is released before the next reading.
  const ULONG before = RefCount(codec.Get());
  {
    ComPtr<IEnumPins> e;
    ASSERT_EQ(S_OK, codec->EnumPins(e.Put()));
    IPin* pins[3] = {};
    ULONG n = 0;
    // Asking for three of two pins gives S_FALSE with a count of 2. Only the first n entries are
    // then valid and owned by the caller, which is why the loop runs to n and not to 3.
    EXPECT_EQ(S_FALSE, e->Next(3, pins, &n));
    ASSERT_EQ(2u, n);
    for (ULONG i = 0; i < n; ++i) {
      ComPtr<IPin> pin = ComPtr<IPin>::Adopt(pins[i]);
      PIN_INFO info = {};
      ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
      // The temporary takes over the filter reference from QueryPinInfo and drops it at the end of
      // the statement. Without this line the count would stay one higher for each pin.
      ComPtr<IBaseFilter>::Adopt(info.pFilter);
      ComPtr<IEnumMediaTypes> types;
      ASSERT_EQ(S_OK, pin->EnumMediaTypes(types.Put()));
      AM_MEDIA_TYPE* mt = nullptr;
      // A pin that is not connected may have no type to offer, in which case nothing was allocated
      // and nothing is freed.
      if (types->Next(1, &mt, nullptr) == S_OK) DeleteMediaType(mt);
      // A cloned enumerator may hold references of its own, so cloning is covered by the count as
      // well.
      ComPtr<IEnumPins> clone;
      EXPECT_EQ(S_OK, e->Clone(clone.Put()));
    }
  }
  EXPECT_EQ(before, RefCount(codec.Get())) << "after enumerating pins and types";
  {
    Graph g;
    // The fixture's own filter goes into the graph, since its count is the one measured. The
    // source's 4096 bytes are enough for a frame of 64 * 48 = 3072 bytes.
    ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kY800, 64, 48), 4096), codec,
                            TestSink::Create()));
    ASSERT_EQ(S_OK, g.ConnectInput());
    ASSERT_EQ(S_OK, g.ConnectOutput());
    ASSERT_TRUE(g.RunFrames({MakeFrame(kY800, 64, 48, 1)}));
  }
  EXPECT_EQ(before, RefCount(codec.Get())) << "after a graph connected, ran and let it go";
}

// An outer object that hands every interface but IUnknown to the filter it aggregates.
class FakeOuter : public IUnknown {
 public:
  // IUnknown is answered by the outer object itself, which gives the whole aggregate one identity.
  // Other interfaces are forwarded to the inner unknown, and until that has been created they are
  // refused.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  // The count is only a number to be inspected. Reaching zero destroys nothing, because the object
  // lives on the test's stack, and the initial 1 stands for the test's own hold on it.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
  IUnknown* inner = nullptr;  // the filter's own (non-delegating) unknown
};

// Walks through the COM aggregation rules with reference counts that are exact at each step, so
// the order of the Reset calls is part of the test.
TEST(Module, FilterCanBeAggregated) {
  HMODULE m = TarvikModule();
  ASSERT_NE(nullptr, m);
  using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  // The factory is taken from the module's own export, so this test does not depend on the class
  // being registered.
  auto get = reinterpret_cast<GetClassObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(m, "DllGetClassObject")));
  ASSERT_NE(nullptr, get);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, get(CLSID_YuvCodec, IID_IClassFactory, factory.PutVoid()));

  FakeOuter outer;
  // As in the interface test, a junk value is put in first to show that the failed creation clears
  // the output pointer.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_TRUE(FAILED(factory->CreateInstance(&outer, IID_IBaseFilter, &p)))
      << "an aggregated object must be asked for IUnknown";
  EXPECT_EQ(nullptr, p);

  // The returned pointer is the inner object's own unknown, which counts on the inner object. The
  // outer owns that one reference as a raw pointer and gives it back by hand in the last step.
  ASSERT_EQ(S_OK,
            factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
  ASSERT_NE(nullptr, outer.inner);
  EXPECT_EQ(1u, outer.refs) << "creating the inner object must not count on the outer";

  ComPtr<IBaseFilter> filter;
  // Asked through its own unknown, the filter returns a delegating interface whose AddRef goes to
  // the outer, so refs rises from 1 to 2.
  ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_IBaseFilter, filter.PutVoid()));
  EXPECT_EQ(2u, outer.refs) << "interfaces of the inner object count on the outer";
  ComPtr<IUnknown> identity;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_IUnknown, identity.PutVoid()));
  EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.Get())
      << "IUnknown of a delegating interface is the outer";
  // identity is a reference on the outer too, making 3 at this point. It is dropped so that the
  // count is 2 again and the settings interface can be seen to raise it to 3.
  identity.Reset();
  ComPtr<IYuvCodecSettings> settings;
  // This call travels from the filter's delegating interface to the outer, and from there through
  // inner back to the filter. The reference it produces is again counted on the outer.
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_IYuvCodecSettings, settings.PutVoid()));
  EXPECT_EQ(3u, outer.refs);
  INT32 bits = 0;
  CodecSettings cs = {};
  EXPECT_EQ(S_OK, settings->GetSettings(&bits, &cs));
  EXPECT_EQ(10, bits);
  // Both interfaces belong to the inner object and must be released while it is still alive. If
  // they went after the last inner Release, they would call into a destroyed filter.
  settings.Reset();
  filter.Reset();
  EXPECT_EQ(1u, outer.refs);
  EXPECT_EQ(0u, outer.inner->Release()) << "the outer's reference on the inner was the last";
}

// ---- input types ----

TEST_F(FilterTest, AcceptsEveryCameraKindOnTheInput) {
  // The loop counts through the kind constants as plain integers, so it depends on their being
  // consecutive from kY411 to kRGB24. A kind placed outside that range would go untested.
  for (int kind = kY411; kind <= kRGB24; ++kind) {
    ComPtr<IBaseFilter> f;
    ASSERT_EQ(S_OK, CreateTarvik(&f));
    Graph g;
    MediaType t = InputType(kind, 640, 480);
    ASSERT_EQ(S_OK, g.Build(TestSource::Create(t, 4096), f, TestSink::Create()));
    AM_MEDIA_TYPE view = t.View();
    // QueryAccept and the real connection are checked separately, because a filter could promise a
    // type and then fail to connect with it.
    EXPECT_EQ(S_OK, g.CodecPin(PINDIR_INPUT)->QueryAccept(&view)) << KindName(kind);
    HRESULT hr = g.ConnectInput();
    EXPECT_EQ(S_OK, hr) << KindName(kind) << ": " << HrString(hr);
  }
}

// The altered types start from a Y800 type of the kind accepted elsewhere and change only what the
// row names, so a refusal can be put down to that change.
TEST_F(FilterTest, RefusesOtherInputTypes) {
  MediaType videoInfo2 = InputType(kY800, 640, 480);
  videoInfo2.formattype = FORMAT_VideoInfo2;
  MediaType audio = InputType(kY800, 640, 480);
  audio.majortype = MEDIATYPE_Audio;
  MediaType noFormat = InputType(kY800, 640, 480);
  // Here both the format identifier and the bytes are removed, unlike the VideoInfo2 case, which
  // keeps its bytes and changes only the identifier.
  noFormat.formattype = FORMAT_None;
  noFormat.format.clear();
  struct Case {
    const char* what;
    MediaType type;
    HRESULT reason;  // what the filter's check gives; a pin may report it as "type not accepted"
  };
  // Two reasons are told apart: a wrong major type or subtype gives E_FAIL, while a missing or
  // unsupported format block gives E_INVALIDARG.
  const Case cases[] = {
      {"YUY2", VideoType(MEDIASUBTYPE_YUY2, 640, 480, 16, MEDIASUBTYPE_YUY2.Data1, -1, FALSE),
       E_FAIL},
      {"MJPG", VideoType(MEDIASUBTYPE_MJPG, 640, 480, 24, MEDIASUBTYPE_MJPG.Data1, 100000, FALSE),
       E_FAIL},
      {"RGB32", VideoType(MEDIASUBTYPE_RGB32, 640, 480, 32, BI_RGB, -1, FALSE), E_FAIL},
      {"Y800 as audio", audio, E_FAIL},
      {"Y800 in VideoInfo2", videoInfo2, E_INVALIDARG},
      {"Y800 without format", noFormat, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    ComPtr<IBaseFilter> f;
    ASSERT_EQ(S_OK, CreateTarvik(&f));
    Graph g;
    ASSERT_EQ(S_OK, g.Build(TestSource::Create(c.type, 4096), f, TestSink::Create()));
    AM_MEDIA_TYPE view = c.type.View();
    // QueryAccept says no with S_FALSE, which is a success code, so the check is against S_OK and
    // not with FAILED.
    EXPECT_NE(S_OK, g.CodecPin(PINDIR_INPUT)->QueryAccept(&view)) << c.what;
    HRESULT hr = g.ConnectInput();
    EXPECT_TRUE(hr == c.reason || hr == VFW_E_TYPE_NOT_ACCEPTED)
        << c.what << ": " << HrString(hr) << ", wanted " << HrString(c.reason);
    // The refusal must leave the source's pin open too, not connected on one side only.
    EXPECT_FALSE(g.source->Out().IsConnected()) << c.what;
  }
}

// The whole chain source -> tarvik -> sink must not come up with these formats; where it stops
// (input or output connection) is the filter's choice.
TEST_F(FilterTest, RefusesUnusableFrameSizesAndFormatBlocks) {
  struct Case {
    const char* what;
    long w, h;
    size_t formatBytes;  // 0: a whole VIDEOINFOHEADER
  };
  // The huge rows stay within a signed 32-bit byte count: 3 * 1048576 * 480 = 1509949440. With
  // 65536 x 65536 the pixel count is 2^32, which wraps to 0 in 32 bits, so a size computed that
  // way would look small. The last two rows have a sensible picture size but too few bytes to hold
  // the header that describes it.
  const Case cases[] = {
      {"zero width", 0, 480, 0},
      {"zero height", 640, 0, 0},
      {"negative width", -640, 480, 0},
      {"negative height", 640, -480, 0},
      {"huge width", 1 << 20, 480, 0},
      {"huge height", 640, 1 << 20, 0},
      {"3*w*h beyond 32 bits", 65536, 65536, 0},
      {"format block of a BITMAPINFOHEADER only", 640, 480, sizeof(BITMAPINFOHEADER)},
      {"format block one byte short", 640, 480, sizeof(VIDEOINFOHEADER) - 1},
  };
  for (const Case& c : cases) {
    for (int kind : {kY800, kY422}) {
      ComPtr<IBaseFilter> f;
      ASSERT_EQ(S_OK, CreateTarvik(&f));
      MediaType t = VideoType(KindSubtype(kind), c.w, c.h, KindBitCount(kind),
                              KindSubtype(kind).Data1, 614400, FALSE);
      // The block is cut after the type was built, so the format identifier still promises a full
      // VIDEOINFOHEADER.
      if (c.formatBytes) t.format.resize(c.formatBytes);
      Graph g;
      // LONG_MAX keeps the sink's allocator from limiting the size, so a huge frame is not turned
      // away merely by the test's own cap.
      ASSERT_EQ(S_OK, g.Build(TestSource::Create(t, 4096), f,
                              TestSink::Create(TestSink::Accept::kRgb24, LONG_MAX)));
      HRESULT in = g.ConnectInput();
      // The output is tried only when the input connected. E_ABORT fills in for the attempt that
      // was not made.
      HRESULT out = SUCCEEDED(in) ? g.ConnectOutput() : E_ABORT;
      EXPECT_TRUE(FAILED(in) || FAILED(out)) << c.what << " " << KindName(kind) << ": input "
                                             << HrString(in) << ", output " << HrString(out);
      // Reached only when the whole chain came up, which has already failed the check above. It
      // adds the buffer size the filter asked for, to help find the cause.
      if (SUCCEEDED(out)) {
        auto req = g.sink->OwnAllocator()->Requests();
        if (!req.empty()) ADD_FAILURE() << "buffer asked: " << req.back().cbBuffer;
      }
    }
  }
}

// ---- the output type ----

struct OutputCase {
  // The two figures are image sizes in bytes for a 640 x 480 frame, before and after conversion.
  int kind;
  DWORD inImage;
  DWORD outImage;
};

TEST_F(FilterTest, ProposesRgb24OfTheInputSizeOnceTheInputIsConnected) {
  // With 307200 pixels, 1.5 bytes per pixel give 460800, 2 give 614400 and 3 give 921600. The
  // output has 3 bytes per pixel whatever the input kind.
  const OutputCase cases[] = {
      {kY411, 460800, 921600}, {kY422, 614400, 921600}, {kY444, 921600, 921600},
      {kY800, 307200, 921600}, {kY160, 614400, 921600}, {kRGB24, 921600, 921600},
  };
  for (const OutputCase& c : cases) {
    for (BOOL fixed : {FALSE, TRUE}) {
      ComPtr<IBaseFilter> f;
      ASSERT_EQ(S_OK, CreateTarvik(&f));
      MediaType in = InputType(c.kind, 640, 480, fixed);
      // Checks the test's own input type before the filter is involved, so a wrong figure there is
      // not blamed on the filter.
      ASSERT_EQ(c.inImage, in.Vih()->bmiHeader.biSizeImage);
      Graph g;
      ASSERT_EQ(S_OK, g.Build(TestSource::Create(in, 4096), f, TestSink::Create()));
      ComPtr<IPin> out = g.CodecPin(PINDIR_OUTPUT);
      ASSERT_TRUE(out);
      {
        // Nothing to propose while the input is open.
        ComPtr<IEnumMediaTypes> e;
        // Two answers are accepted for an open input: no enumerator at all, or one that yields no
        // type.
        if (SUCCEEDED(out->EnumMediaTypes(e.Put())) && e) {
          AM_MEDIA_TYPE* mt = nullptr;
          ULONG n = 0;
          EXPECT_NE(S_OK, e->Next(1, &mt, &n)) << KindName(c.kind);
          EXPECT_EQ(0u, n);
          if (n) DeleteMediaType(mt);
        }
        EXPECT_TRUE(FAILED(g.ConnectOutput())) << KindName(c.kind);
      }
      ASSERT_EQ(S_OK, g.ConnectInput()) << KindName(c.kind);

      // A new enumerator is taken after the input connection, since the proposal depends on the
      // input type.
      ComPtr<IEnumMediaTypes> e;
      ASSERT_EQ(S_OK, out->EnumMediaTypes(e.Put()));
      AM_MEDIA_TYPE* mt = nullptr;
      ULONG n = 0;
      ASSERT_EQ(S_OK, e->Next(1, &mt, &n)) << KindName(c.kind);
      ASSERT_EQ(1u, n);
      // got is read long after mt is freed on the next line, so From has to copy the format block.
      MediaType got = MediaType::From(*mt);
      DeleteMediaType(mt);
      AM_MEDIA_TYPE* more = nullptr;
      EXPECT_EQ(S_FALSE, e->Next(1, &more, &n)) << "only one type is proposed";

      std::string what = std::string(KindName(c.kind)) + (fixed ? " fixed" : " variable");
      EXPECT_EQ(GuidString(MEDIATYPE_Video), GuidString(got.majortype)) << what;
      EXPECT_EQ(GuidString(MEDIASUBTYPE_RGB24), GuidString(got.subtype)) << what;
      EXPECT_EQ(GuidString(FORMAT_VideoInfo), GuidString(got.formattype)) << what;
      EXPECT_EQ(fixed, got.bFixedSizeSamples) << what;
      // A fixed-size sample is one output frame; a variable one keeps the input's figure.
      EXPECT_EQ(fixed ? c.outImage : in.lSampleSize, got.lSampleSize) << what;
      ASSERT_NE(nullptr, got.Vih()) << what;
      const BITMAPINFOHEADER& bmi = got.Vih()->bmiHeader;
      EXPECT_EQ(640, bmi.biWidth) << what;
      EXPECT_EQ(480, bmi.biHeight) << what;
      EXPECT_EQ(24, bmi.biBitCount) << what;
      EXPECT_EQ(DWORD(BI_RGB), bmi.biCompression) << what;
      EXPECT_EQ(1, bmi.biPlanes) << what;
      EXPECT_EQ(c.outImage, bmi.biSizeImage) << what;
      // For this size the rate is 921600 * 8 * 30 = 221184000 bits per second. The frame interval
      // is checked separately and must be the input's own.
      EXPECT_EQ(DWORD(uint64_t(c.outImage) * 8 * 30), got.Vih()->dwBitRate) << what;
      EXPECT_EQ(in.Vih()->AvgTimePerFrame, got.Vih()->AvgTimePerFrame) << what;
    }
  }
}

// The peer asks for 320 x 240, but the filter does not scale. It connects all the same and puts
// its own 640 x 480 into the type, and both ends have to hold that corrected type.
TEST_F(FilterTest, AcceptsAnRgb24OutputOfAnotherSizeWithTheInputSize) {
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kY422, 640, 480), 4096), codec,
                          TestSink::Create()));
  ASSERT_EQ(S_OK, g.ConnectInput());
  MediaType other = VideoType(MEDIASUBTYPE_RGB24, 320, 240, 24, BI_RGB, -1, FALSE);
  AM_MEDIA_TYPE view = other.View();
  HRESULT hr = g.ConnectOutput(&view);
  ASSERT_EQ(S_OK, hr) << HrString(hr);
  MediaType got = g.sink->In().ConnectedType();
  ASSERT_NE(nullptr, got.Vih());
  EXPECT_EQ(640, got.Vih()->bmiHeader.biWidth);
  EXPECT_EQ(480, got.Vih()->bmiHeader.biHeight);
  EXPECT_EQ(GuidString(MEDIASUBTYPE_RGB24), GuidString(got.subtype));

  AM_MEDIA_TYPE mine = {};
  // ConnectionMediaType returns a copy with a format block of its own. It is converted to a
  // MediaType first and then has to be freed by the caller.
  ASSERT_EQ(S_OK, g.CodecPin(PINDIR_OUTPUT)->ConnectionMediaType(&mine));
  MediaType codecSide = MediaType::From(mine);
  FreeMediaTypeFields(&mine);
  ASSERT_NE(nullptr, codecSide.Vih());
  EXPECT_EQ(640, codecSide.Vih()->bmiHeader.biWidth);
  EXPECT_EQ(480, codecSide.Vih()->bmiHeader.biHeight);
}

TEST_F(FilterTest, RefusesOutputTypesOtherThanRgb24VideoInfo) {
  // Each altered type differs in one respect from an RGB24 type that would be fine for this input.
  // The short one still claims to be VideoInfo, so the filter must check the length before it
  // reads the header.
  MediaType rgbInfo2 = VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, BI_RGB, -1, FALSE);
  rgbInfo2.formattype = FORMAT_VideoInfo2;
  MediaType rgbShort = VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, BI_RGB, -1, FALSE);
  rgbShort.format.resize(sizeof(VIDEOINFOHEADER) - 8);
  MediaType rgbAudio = VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, BI_RGB, -1, FALSE);
  rgbAudio.majortype = MEDIATYPE_Audio;
  struct Case {
    const char* what;
    MediaType type;
  };
  const Case cases[] = {
      {"YUY2", VideoType(MEDIASUBTYPE_YUY2, 640, 480, 16, MEDIASUBTYPE_YUY2.Data1, -1, FALSE)},
      {"RGB32", VideoType(MEDIASUBTYPE_RGB32, 640, 480, 32, BI_RGB, -1, FALSE)},
      {"RGB24 in VideoInfo2", rgbInfo2},
      {"RGB24 with a short format block", rgbShort},
      {"RGB24 as audio", rgbAudio},
  };
  for (const Case& c : cases) {
    ComPtr<IBaseFilter> f;
    ASSERT_EQ(S_OK, CreateTarvik(&f));
    Graph g;
    // This sink takes anything, so a refusal comes from the filter.
    ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kY800, 640, 480), 4096), f,
                            TestSink::Create(TestSink::Accept::kAnything)));
    ASSERT_EQ(S_OK, g.ConnectInput());
    AM_MEDIA_TYPE view = c.type.View();
    HRESULT hr = g.ConnectOutput(&view);
    EXPECT_TRUE(FAILED(hr)) << c.what << ": " << HrString(hr);
    // The sink accepts the type here, so its pin must also have been released again after the
    // filter's refusal.
    EXPECT_FALSE(g.sink->In().IsConnected()) << c.what;
  }
}

// The input reconnected to another kind while the output stays connected: frames are then
// converted as the new kind.
TEST_F(FilterTest, InputReconnectedToAnotherKindConvertsTheNewKind) {
  const long w = 64, h = 48;
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kY800, w, h, TRUE), 4096), codec,
                          TestSink::Create()));
  ASSERT_EQ(S_OK, g.ConnectInput());
  ASSERT_EQ(S_OK, g.ConnectOutput());
  ComPtr<IPin> in = g.CodecPin(PINDIR_INPUT);
  // Disconnect on the graph acts on one pin only, so each side of the old link is disconnected by
  // its own call. The link from the codec to the sink is not touched.
  ASSERT_EQ(S_OK, g.graph->Disconnect(&g.source->Out()));
  ASSERT_EQ(S_OK, g.graph->Disconnect(in.Get()));

  // The new source needs larger buffers than the first one: a Y422 frame takes 64 * 48 * 2 = 6144
  // bytes.
  ComPtr<TestSource> other =
      TestSource::Create(InputType(kY422, w, h, TRUE), InputBytes(kY422, w, h));
  // The graph connects only pins of filters it contains, so the second source has to be added
  // before ConnectDirect.
  ASSERT_EQ(S_OK, g.graph->AddFilter(other.Get(), L"second source"));
  HRESULT hr = g.graph->ConnectDirect(&other->Out(), in.Get(), nullptr);
  ASSERT_EQ(S_OK, hr) << HrString(hr);
  ASSERT_TRUE(g.sink->In().IsConnected());

  std::vector<uint8_t> frame = MakeFrame(kY422, w, h, 9);
  other->QueueFrames({frame});
  // The end-of-stream mark is reset before Run, because frames can start to flow as soon as the
  // graph runs.
  g.sink->ResetEndOfStream();
  // Run may return S_FALSE while the filters are still changing state, so only a real failure is
  // rejected.
  ASSERT_FALSE(FAILED(g.control->Run()));
  bool ended = g.sink->WaitEndOfStream(30000);
  // Stopping and removing the source come before the assertion on ended. A failed ASSERT returns
  // at once and would otherwise leave the graph running.
  g.control->Stop();
  g.graph->RemoveFilter(other.Get());
  ASSERT_TRUE(ended);
  auto got = g.sink->Samples();
  ASSERT_EQ(1u, got.size());
  std::vector<uint8_t> want = Expected(kY422, w, h, frame, Settings());
  EXPECT_EQ(3 * w * h, got[0].length);
  EXPECT_TRUE(got[0].data == want) << "not converted as Y422";
}

// The input reconnected to another frame size while the output stays connected: whatever the
// filter does (refuse, or go on), a frame that reaches the renderer has the size of the type
// the renderer was connected with.
TEST_F(FilterTest, InputReconnectedToAnotherSizeKeepsFramesAndOutputTypeConsistent) {
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kY800, 64, 48, TRUE), 4096), codec,
                          TestSink::Create()));
  ASSERT_EQ(S_OK, g.ConnectInput());
  ASSERT_EQ(S_OK, g.ConnectOutput());
  ComPtr<IPin> in = g.CodecPin(PINDIR_INPUT);
  ASSERT_EQ(S_OK, g.graph->Disconnect(&g.source->Out()));
  ASSERT_EQ(S_OK, g.graph->Disconnect(in.Get()));

  const long w = 128, h = 96;
  ComPtr<TestSource> other =
      TestSource::Create(InputType(kY800, w, h, TRUE), InputBytes(kY800, w, h));
  ASSERT_EQ(S_OK, g.graph->AddFilter(other.Get(), L"second source"));
  HRESULT hr = g.graph->ConnectDirect(&other->Out(), in.Get(), nullptr);
  if (FAILED(hr)) {
    std::printf("[ info ] reconnection to %ldx%ld refused: %s\n", w, h, HrString(hr).c_str());
    g.graph->RemoveFilter(other.Get());
    return;  // refusing the new size is one consistent answer
  }
  other->QueueFrames({MakeFrame(kY800, w, h, 4)});
  g.sink->ResetEndOfStream();
  ASSERT_FALSE(FAILED(g.control->Run()));
  bool ended = g.sink->WaitEndOfStream(30000);
  g.control->Stop();
  g.graph->RemoveFilter(other.Get());
  ASSERT_TRUE(ended);

  // The frames are measured against the type the renderer holds now, not against the 128 x 96 of
  // the new source, so either size passes as long as the two ends and the data agree.
  MediaType sinkType = g.sink->In().ConnectedType();
  ASSERT_NE(nullptr, sinkType.Vih());
  const BITMAPINFOHEADER& told = sinkType.Vih()->bmiHeader;
  AM_MEDIA_TYPE mine = {};
  ASSERT_EQ(S_OK, g.CodecPin(PINDIR_OUTPUT)->ConnectionMediaType(&mine));
  MediaType codecSide = MediaType::From(mine);
  FreeMediaTypeFields(&mine);
  ASSERT_NE(nullptr, codecSide.Vih());
  EXPECT_EQ(told.biWidth, codecSide.Vih()->bmiHeader.biWidth)
      << "the output pin's type and the renderer's disagree";
  EXPECT_EQ(told.biHeight, codecSide.Vih()->bmiHeader.biHeight)
      << "the output pin's type and the renderer's disagree";
  // A renderer told 128 x 96 must get 3 * 128 * 96 = 36864 bytes per frame, and one still told 64
  // x 48 must get 9216.
  for (const CapturedSample& c : g.sink->Samples())
    EXPECT_EQ(3 * told.biWidth * told.biHeight, c.length)
        << "frame of another size than the renderer's " << told.biWidth << "x" << told.biHeight;
}

// A type without a video header counts as having no size, so the callers' checks fail cleanly
// instead of reading through a null pointer.
bool HasSize(const MediaType& t, long w, long h) {
  return t.Vih() && t.Vih()->bmiHeader.biWidth == w && t.Vih()->bmiHeader.biHeight == h;
}

// Replaces the graph's source, on the codec's input, by a new one of kind Y800 at w x h.
HRESULT ReconnectInput(Graph& g, long w, long h) {
  // Each step runs only if the one before succeeded, and the first failure is returned. S_FALSE
  // counts as success, so a pin that is already open does not stop the sequence.
  HRESULT hr = g.graph->Disconnect(&g.source->Out());
  if (SUCCEEDED(hr)) hr = g.graph->Disconnect(g.CodecPin(PINDIR_INPUT).Get());
  if (SUCCEEDED(hr)) hr = g.graph->RemoveFilter(g.source.Get());
  if (FAILED(hr)) return hr;
  // g.source is replaced before the connection is tried. When the connection is refused, the graph
  // is left with the new, unconnected source, and a later call can start from there.
  g.source = TestSource::Create(InputType(kY800, w, h, TRUE), InputBytes(kY800, w, h));
  hr = g.graph->AddFilter(g.source.Get(), L"next source");
  if (FAILED(hr)) return hr;
  return g.ConnectInput();
}

// One frame through the graph: it must arrive as the whole picture converted at w x h.
void ExpectWholePicture(Graph& g, long w, long h, const std::string& what) {
  std::vector<uint8_t> frame = MakeFrame(kY800, w, h, uint32_t(w));
  // The caller may have run this graph before, so old samples are dropped to make the count of one
  // meaningful.
  g.sink->ClearSamples();
  // A failed ASSERT leaves only this helper, not the test that called it, so a caller with more
  // sizes to try goes on.
  ASSERT_TRUE(g.RunFrames({frame})) << what;
  auto got = g.sink->Samples();
  ASSERT_EQ(1u, got.size()) << what;
  EXPECT_EQ(3 * w * h, got[0].length) << what;
  EXPECT_TRUE(got[0].data == Expected(kY800, w, h, frame, Settings()))
      << what << ": not the whole picture";
}

// The input reconnected at another size while the output is connected: the output is
// reconnected at the new size, and every frame is the whole picture converted.
TEST_F(FilterTest, InputReconnectedToAnotherSizeReconnectsTheOutput) {
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kY800, 640, 480, TRUE),
                                             InputBytes(kY800, 640, 480)),
                          codec, TestSink::Create()));
  ASSERT_EQ(S_OK, g.ConnectInput());
  ASSERT_EQ(S_OK, g.ConnectOutput());
  // The order is deliberate: the picture first shrinks from 640 x 480 and then grows back. A
  // buffer agreed for 64 x 48 may hold only 9216 bytes, while the second pass needs 921600, so
  // keeping the old buffers would show.
  const std::pair<long, long> sizes[] = {{64, 48}, {640, 480}};
  for (auto size : sizes) {
    const long w = size.first, h = size.second;
    std::string what = std::to_string(w) + "x" + std::to_string(h);
    HRESULT hr = ReconnectInput(g, w, h);
    ASSERT_EQ(S_OK, hr) << what << ": " << HrString(hr);
    ASSERT_TRUE(g.sink->In().IsConnected()) << what;
    EXPECT_TRUE(HasSize(g.sink->In().ConnectedType(), w, h)) << what << ": the renderer's type";
    EXPECT_TRUE(HasSize(PinType(g.CodecPin(PINDIR_OUTPUT).Get()), w, h))
        << what << ": the output pin's type";
    ExpectWholePicture(g, w, h, what);
  }
}

// A renderer that takes no other size: the input reconnection at another size is refused and
// leaves the output connected as it was; the old size connects again.
TEST_F(FilterTest, InputReconnectionIsRefusedWhenTheOutputCannotFollow) {
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kY800, 640, 480, TRUE),
                                             InputBytes(kY800, 640, 480)),
                          codec, TestSink::Create(TestSink::Accept::kRgb24SameSize)));
  ASSERT_EQ(S_OK, g.ConnectInput());
  ASSERT_EQ(S_OK, g.ConnectOutput());

  // The output is connected at 640 x 480 and this sink will not change size, so the filter has to
  // refuse the new source instead of going on with two sizes.
  HRESULT hr = ReconnectInput(g, 64, 48);
  EXPECT_TRUE(FAILED(hr)) << HrString(hr);
  EXPECT_FALSE(g.source->Out().IsConnected());
  ComPtr<IPin> peer;
  // The refusal must leave the codec's input fully open. The last part of the test depends on
  // that, as it connects the same pin again.
  EXPECT_EQ(VFW_E_NOT_CONNECTED, g.CodecPin(PINDIR_INPUT)->ConnectedTo(peer.Put()));
  EXPECT_TRUE(g.sink->In().IsConnected());
  EXPECT_TRUE(HasSize(g.sink->In().ConnectedType(), 640, 480));
  EXPECT_TRUE(HasSize(PinType(g.CodecPin(PINDIR_OUTPUT).Get()), 640, 480));

  ASSERT_EQ(S_OK, ReconnectInput(g, 640, 480));
  ExpectWholePicture(g, 640, 480, "640x480 again");
}

// ---- buffers asked of the downstream allocator ----

TEST_F(FilterTest, AsksTheDownstreamAllocatorForOneFrameBuffer) {
  struct Case {
    int kind;
    long w, h;
    BOOL fixed;
    long want;
  };
  // Fixed-size samples ask for exactly 3 * w * h, so 160 x 120 gives 57600 and 36 x 10 gives 1080.
  // Variable ones ask for at least 100000: 160 x 120 is raised to that, while 640 x 480 stays at
  // 921600.
  const Case cases[] = {
      {kY800, 640, 480, FALSE, 921600}, {kY800, 160, 120, FALSE, 100000},
      {kY800, 160, 120, TRUE, 57600},   {kY422, 640, 480, TRUE, 921600},
      {kY411, 160, 120, TRUE, 57600},   {kY160, 32, 8, FALSE, 100000},
      {kRGB24, 36, 10, TRUE, 1080},
  };
  for (const Case& c : cases) {
    ComPtr<IBaseFilter> f;
    ASSERT_EQ(S_OK, CreateTarvik(&f));
    Graph g;
    ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(c.kind, c.w, c.h, c.fixed), 4096), f,
                            TestSink::Create(TestSink::Accept::kRgb24, LONG_MAX)));
    std::string what = std::string(KindName(c.kind)) + " " + std::to_string(c.w) + "x" +
                       std::to_string(c.h) + (c.fixed ? " fixed" : " variable");
    ASSERT_EQ(S_OK, g.ConnectInput()) << what;
    HRESULT hr = g.ConnectOutput();
    ASSERT_EQ(S_OK, hr) << what << ": " << HrString(hr);
    // Negotiation may ask more than once, so the last request is the one that counts.
    auto req = g.sink->OwnAllocator()->Requests();
    ASSERT_FALSE(req.empty()) << what;
    EXPECT_EQ(c.want, req.back().cbBuffer) << what;
    EXPECT_GE(req.back().cBuffers, 1) << what;
    // The allocator announced to the sink must be the sink's own, which shows that the filter did
    // not bring another one although this one was sufficient.
    EXPECT_EQ(static_cast<IMemAllocator*>(g.sink->OwnAllocator()), g.sink->In().Notified().Get())
        << what;
  }
}

// A downstream allocator that grants less than a frame must not be used: the filter either
// refuses the connection or brings an allocator of its own with whole-frame buffers.
TEST_F(FilterTest, DoesNotUseADownstreamAllocatorWithSmallerBuffers) {
  // The system's allocator may round a size up to its alignment: stay well below a frame.
  const long cap = 921600 - 4096;
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kY800, 640, 480, TRUE), 4096), codec,
                          TestSink::Create(TestSink::Accept::kRgb24, cap)));
  ASSERT_EQ(S_OK, g.ConnectInput());
  HRESULT hr = g.ConnectOutput();
  auto grants = g.sink->OwnAllocator()->Grants();
  // The test has a point only if the sink's allocator was asked and gave less than 921600 bytes,
  // so both are confirmed before the filter's reaction is judged.
  ASSERT_FALSE(grants.empty());
  ASSERT_LT(grants.back().cbBuffer, 921600) << "the grant was not smaller than a frame";
  if (FAILED(hr)) {
    EXPECT_EQ(E_FAIL, hr) << HrString(hr);
    EXPECT_FALSE(g.sink->In().IsConnected());
    return;
  }
  // The connection came up, so the filter must have announced a different allocator, and its
  // actual properties have to cover a whole frame.
  ComPtr<IMemAllocator> used = g.sink->In().Notified();
  ASSERT_TRUE(used);
  EXPECT_NE(static_cast<IMemAllocator*>(g.sink->OwnAllocator()), used.Get());
  ALLOCATOR_PROPERTIES props = {};
  ASSERT_EQ(S_OK, used->GetProperties(&props));
  EXPECT_GE(props.cbBuffer, 921600);
  EXPECT_GE(props.cBuffers, 1);
}

// ---- module ----

TEST(Module, CanUnloadOnlyWhenNoObjectIsLeft) {
  ASSERT_NE(nullptr, TarvikModule());
  using CanUnloadFn = HRESULT(WINAPI*)();
  auto canUnload = reinterpret_cast<CanUnloadFn>(
      reinterpret_cast<void*>(GetProcAddress(TarvikModule(), "DllCanUnloadNow")));
  ASSERT_NE(nullptr, canUnload);
  {
    // The count of live objects belongs to the module and not to this test, so an object leaked by
    // an earlier test in the same process would make the final check fail too.
    ComPtr<IBaseFilter> f;
    ASSERT_EQ(S_OK, CreateTarvik(&f));
    EXPECT_EQ(S_FALSE, canUnload());
  }
  EXPECT_EQ(S_OK, canUnload());
}

}  // namespace
}  // namespace wt
