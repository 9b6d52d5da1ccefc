// simcam.ax as capture programs that are not ours use it, through the system's graph manager:
// frame rates between the IIDC steps, motion in every region, the standard controls
// (IAMVideoProcAmp, IAMCameraControl, IAMVideoControl, IAMDroppedFrames) against the driver's
// property sets and the camera's log, saved settings through IPersistStream as ffmpeg saves
// and loads them (OleSaveToStream, OleLoadFromStream), playback of a recording.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "iidc_registers.h"
#include "recording.h"
#include "simcam_util.h"

namespace wt {
namespace {

// Copies the type that GetFormat allocates into a MediaType and frees the original with
// DeleteMediaType, so callers own nothing. A failed GetFormat comes back as a default MediaType
// and does not fail the test by itself.
MediaType CurrentFormat(IAMStreamConfig* config) {
  AM_MEDIA_TYPE* pmt = nullptr;
  if (FAILED(config->GetFormat(&pmt))) return MediaType();
  MediaType mt = MediaType::From(*pmt);
  DeleteMediaType(pmt);
  return mt;
}

// ---- rates between the IIDC steps ----

// A fixed mode takes any interval of its range at the nearest IIDC rate and tells it, in
// GetFormat and in the samples' times; an interval outside the range is refused.
TEST(SimcamRates, BetweenTheStepsTheNearestIsStreamedAndTold) {
  EnsureRegistered();
  struct Case {
    const GUID* subtype;
    REFERENCE_TIME asked, streamed;
  } cases[] = {
      {&kSubtypeY422, 400000, 333333},    // 25 frames/s: 30
      {&kSubtypeY800, 1000000, 1333333},  // 10 frames/s: 7.5, not a Format_7 crop
  };
  // Both intervals lie between two steps. 400000 is 66667 from 333333 and 266666 from 666666, so
  // 30 frames/s is nearer. 1000000 is almost midway, 333334 from 666666 and 333333 from 1333333.
  // Measured in rates it is also 7.5, which is 2.5 frames/s away while 15 is 5 away.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "asked " << k.asked);
    Capture c;
    ASSERT_TRUE(c.Make());
    ASSERT_EQ(SetCameraFormat(c.config.Get(), *k.subtype, 640, 480, false, k.asked), S_OK);
    MediaType told = CurrentFormat(c.config.Get());
    ASSERT_TRUE(told.Vih());
    EXPECT_EQ(told.Vih()->AvgTimePerFrame, k.streamed);
    // An empty rcSource marks a fixed mode here. A Format_7 region fills it, as the settings test
    // checks the other way round.
    EXPECT_TRUE(IsRectEmpty(&told.Vih()->rcSource)) << "a Format_7 region";
    ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
    // The streamed interval must also be in the type agreed with the sink, since a downstream
    // filter sees that type and not GetFormat's answer.
    EXPECT_EQ(PinType(c.sink->Pin()).Vih()->AvgTimePerFrame, k.streamed);
    const std::vector<CapturedSample> got = c.RunUntil(3, 10000);
    ASSERT_GE(got.size(), 2u);
    for (const CapturedSample& s : got) EXPECT_EQ(s.stop - s.start, k.streamed);
  }
  Capture c;
  ASSERT_TRUE(c.Make());
  const MediaType before = CurrentFormat(c.config.Get());
  // 6000000 is about 1.67 frames/s and 160000 is 62.5 frames/s, one beyond each end of the range.
  // Both are tried on the same camera, so the second refusal also shows that the first left the
  // pin usable.
  for (REFERENCE_TIME outside : {REFERENCE_TIME(6000000), REFERENCE_TIME(160000)}) {
    EXPECT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY422, 640, 480, false, outside),
              VFW_E_INVALIDMEDIATYPE)
        << outside;
    // A refused interval must leave the earlier format in force. It must not be moved to the
    // nearest end of the range, although intervals inside the range are rounded.
    EXPECT_EQ(CurrentFormat(c.config.Get()).Vih()->AvgTimePerFrame, before.Vih()->AvgTimePerFrame);
  }
}

// ---- motion ----

// Regions away from the moving square, at the sensor's corner: no two frames in a row alike.
TEST(SimcamMotion, EveryRegionChangesFromFrameToFrame) {
  EnsureRegistered();
  struct Region {
    LONG w, h;
  } regions[] = {{1000, 500}, {400, 300}, {648, 480}};
  for (const Region& r : regions) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " at 0,0");
    Capture c;
    ASSERT_TRUE(c.Make());
    ASSERT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY800, r.w, r.h, true, 0), S_OK);
    ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
    const std::vector<CapturedSample> got = c.RunUntil(6, 10000);
    // Four samples give at least three neighbouring pairs to compare. With fewer, the loop below
    // could pass without having compared much.
    ASSERT_GE(got.size(), 4u);
    for (size_t i = 1; i < got.size(); ++i) {
      // Y800 has one byte a pixel, so a 1000x500 region must give samples of 500000 bytes with no
      // padding at the row ends.
      EXPECT_EQ(got[i].length, r.w * r.h);
      EXPECT_NE(got[i].hash, got[i - 1].hash) << "sample " << i << " is the one before";
    }
  }
}

// ---- standard controls ----

struct StandardProperty {
  // Needed along with property to identify a row, because the two interfaces number their
  // properties separately: VideoProcAmp_Brightness and CameraControl_Pan are both 0.
  bool bCameraControl;
  long property;
  int feature;  // -1: not offered
};

// Rows with -1 stay in the table so that the refusal of those properties is tested too. Exposure
// is matched with the camera's shutter feature; the other offered rows pair features of the same
// name.
const StandardProperty kStandardProperties[] = {
    {false, VideoProcAmp_Brightness, iidc::kFeatureBrightness},
    {false, VideoProcAmp_Contrast, -1},
    {false, VideoProcAmp_Hue, iidc::kFeatureHue},
    {false, VideoProcAmp_Saturation, iidc::kFeatureSaturation},
    {false, VideoProcAmp_Sharpness, iidc::kFeatureSharpness},
    {false, VideoProcAmp_Gamma, iidc::kFeatureGamma},
    {false, VideoProcAmp_ColorEnable, -1},
    {false, VideoProcAmp_WhiteBalance, iidc::kFeatureWhiteBalance},
    {false, VideoProcAmp_BacklightCompensation, -1},
    {false, VideoProcAmp_Gain, iidc::kFeatureGain},
    {true, CameraControl_Pan, iidc::kFeaturePan},
    {true, CameraControl_Tilt, iidc::kFeatureTilt},
    {true, CameraControl_Roll, -1},
    {true, CameraControl_Zoom, iidc::kFeatureZoom},
    {true, CameraControl_Exposure, iidc::kFeatureShutter},
    {true, CameraControl_Iris, iidc::kFeatureIris},
    {true, CameraControl_Focus, iidc::kFeatureFocus},
};

// IAMVideoProcAmp and IAMCameraControl have the same methods.
struct Standard {
  ComPtr<IAMVideoProcAmp> procAmp;
  ComPtr<IAMCameraControl> cameraControl;
  HRESULT GetRange(const StandardProperty& p, long* lo, long* hi, long* step, long* def,
                   long* caps) {
    return p.bCameraControl ? cameraControl->GetRange(p.property, lo, hi, step, def, caps)
                            : procAmp->GetRange(p.property, lo, hi, step, def, caps);
  }
  // The tests pass VideoProcAmp_Flags values for both interfaces. This works because
  // CameraControl_Flags_Auto and CameraControl_Flags_Manual have the same values, 1 and 2.
  HRESULT Set(const StandardProperty& p, long v, long flags) {
    return p.bCameraControl ? cameraControl->Set(p.property, v, flags)
                            : procAmp->Set(p.property, v, flags);
  }
  HRESULT Get(const StandardProperty& p, long* v, long* flags) {
    return p.bCameraControl ? cameraControl->Get(p.property, v, flags)
                            : procAmp->Get(p.property, v, flags);
  }
};

// Found as programs find them, through the capture graph builder; each property against the
// driver's feature record and the camera's log, both ways.
TEST(SimcamControls, StandardControlsAndTheDriversPropertySetsAgree) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  Standard standard;
  ASSERT_EQ(c.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, c.camera.Get(),
                                     IID_IAMVideoProcAmp, standard.procAmp.PutVoid()),
            S_OK);
  ASSERT_EQ(c.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, c.camera.Get(),
                                     IID_IAMCameraControl, standard.cameraControl.PutVoid()),
            S_OK);
  // A second way into the same filter. What is set through the standard interfaces is read back
  // through the property set, and the reverse, so an error in one path cannot hide behind the same
  // path's reading.
  Driver driver;
  ASSERT_EQ(c.camera.As(IID_IKsPropertySet, &driver.props), S_OK);
  for (const StandardProperty& p : kStandardProperties) {
    SCOPED_TRACE(testing::Message()
                 << (p.bCameraControl ? "camera control " : "proc amp ") << p.property);
    long lo = 0, hi = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
    // The continue matters: converted to DWORD, a feature of -1 would become 0xFFFFFFFF and be
    // sent to the driver's property set as a feature number.
    if (p.feature < 0) {
      EXPECT_EQ(standard.GetRange(p, &lo, &hi, &step, &def, &caps), E_PROP_ID_UNSUPPORTED);
      EXPECT_EQ(standard.Set(p, 0, VideoProcAmp_Flags_Manual), E_PROP_ID_UNSUPPORTED);
      EXPECT_EQ(standard.Get(p, &value, &flags), E_PROP_ID_UNSUPPORTED);
      continue;
    }
    iidc::CameraFeatureRecord f = {};
    ASSERT_EQ(driver.Get(kPropsetFeatures, DWORD(p.feature), &f), S_OK);
    ASSERT_EQ(standard.GetRange(p, &lo, &hi, &step, &def, &caps), S_OK);
    EXPECT_EQ(lo, f.nMinimum);
    EXPECT_EQ(hi, f.nMaximum);
    EXPECT_EQ(step, 1);
    EXPECT_EQ((caps & VideoProcAmp_Flags_Auto) != 0,
              (f.dwFlags & iidc::FEATURE_FLAG_AUTO_AVAILABLE) != 0);
    EXPECT_TRUE(caps & VideoProcAmp_Flags_Manual);
    EXPECT_GE(def, lo);
    EXPECT_LE(def, hi);

    // Standard -> camera: the driver reads it, the log has the feature set.
    const long v = lo + (hi - lo) / 3;
    // Cleared just before Set so that the single entry expected below can only come from it. The
    // driver's Get in between must add no entry. The value v lies a third of the way up the range,
    // for instance 85 in a range of 0 to 255, to tell it from either end.
    c.sim->ClearLog();
    ASSERT_EQ(standard.Set(p, v, VideoProcAmp_Flags_Manual), S_OK);
    ASSERT_EQ(driver.Get(kPropsetFeatures, DWORD(p.feature), &f), S_OK);
    // The white balance record packs two values into nValue, and the standard property stands for
    // the low half alone. Other features use the whole of nValue.
    EXPECT_EQ(p.feature == iidc::kFeatureWhiteBalance ? long(iidc::LowHalf(f.nValue)) : f.nValue,
              v);
    std::vector<SimCameraLogEntry> log = LogOf(c.sim.Get());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].nKind, SIMCAM_LOG_FEATURE_SET);
    EXPECT_EQ(log[0].nFeature, p.feature);
    // Driver -> standard.
    f.nValue = p.feature == iidc::kFeatureWhiteBalance
                   ? int32_t(iidc::PackHalves(iidc::HighHalf(f.nValue), uint32_t(hi)))
                   : int32_t(hi);
    // The record was read back after the standard Set, so its other flags go back unchanged. For
    // white balance the high half is kept as well and only the low half becomes hi. With automatic
    // and one-push cleared, the standard side must report plain manual.
    f.dwFlags &= ~(iidc::FEATURE_FLAG_AUTO | iidc::FEATURE_FLAG_ONE_PUSH);
    ASSERT_EQ(driver.Set(kPropsetFeatures, DWORD(p.feature), &f), S_OK);
    ASSERT_EQ(standard.Get(p, &value, &flags), S_OK);
    EXPECT_EQ(value, hi);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
    // Out of range and automatic where there is none are refused.
    EXPECT_EQ(standard.Set(p, hi + 1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    // The branch follows the capabilities from GetRange, which were checked above against the
    // driver's AUTO_AVAILABLE flag. The value passed with the automatic flag is 0 whatever the
    // feature's minimum is.
    if (caps & VideoProcAmp_Flags_Auto) {
      ASSERT_EQ(standard.Set(p, 0, VideoProcAmp_Flags_Auto), S_OK);
      ASSERT_EQ(driver.Get(kPropsetFeatures, DWORD(p.feature), &f), S_OK);
      EXPECT_TRUE(f.dwFlags & iidc::FEATURE_FLAG_AUTO);
      ASSERT_EQ(standard.Get(p, &value, &flags), S_OK);
      EXPECT_EQ(flags, VideoProcAmp_Flags_Auto);
    } else {
      EXPECT_EQ(standard.Set(p, lo, VideoProcAmp_Flags_Auto), E_INVALIDARG);
    }
  }
}

// The trigger through IAMVideoControl on a running camera: the software trigger brings a
// frame, the external one waits for the trigger input, neither streams freely; the rates of a
// capability, fastest first.
TEST(SimcamControls, VideoControlTriggersAndRates) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  ComPtr<IAMVideoControl> control;
  ASSERT_EQ(c.camera.As(IID_IAMVideoControl, &control), S_OK);
  // IAMVideoControl belongs to the filter and takes the pin as an argument. The stream
  // configuration interface is the pin's own, so asking it for IPin gives the right one.
  ComPtr<IPin> pin;
  ASSERT_EQ(c.config.As(IID_IPin, &pin), S_OK);
  long caps = 0, mode = -1;
  ASSERT_EQ(control->GetCaps(pin.Get(), &caps), S_OK);
  EXPECT_EQ(caps, VideoControlFlag_ExternalTriggerEnable | VideoControlFlag_Trigger);
  EXPECT_EQ(control->GetCaps(nullptr, &caps), E_INVALIDARG);
  MediaType mt;
  VIDEO_STREAM_CONFIG_CAPS scc;
  // The index that FindCaps returns is the capability number the two rate queries below expect,
  // together with that capability's own frame size.
  const int index = FindCaps(c.config.Get(), kSubtypeY800, 640, 480, false, &mt, &scc);
  ASSERT_GE(index, 0);
  long n = 0;
  LONGLONG* rates = nullptr;
  ASSERT_EQ(control->GetFrameRateList(pin.Get(), index, SIZE{640, 480}, &n, &rates), S_OK);
  // Six steps, each half the rate of the one before: 60, 30, 15, 7.5, 3.75 and 1.875 frames/s. The
  // values are intervals in units of 100 ns, so fastest first means the smallest number first,
  // from 166666 to 5333333.
  ASSERT_EQ(n, 6);
  EXPECT_EQ(rates[0], 166666);
  EXPECT_EQ(rates[5], 5333333);
  // GetFrameRateList allocates the list with the COM task allocator and leaves the caller to free
  // it.
  CoTaskMemFree(rates);
  LONGLONG fastest = 0;
  ASSERT_EQ(control->GetMaxAvailableFrameRate(pin.Get(), index, SIZE{640, 480}, &fastest), S_OK);
  // The "rate" is an interval here as well, so the highest rate is the capability's smallest
  // interval. The size must be the capability's own: 320x240 with the index of a 640x480 mode is
  // refused.
  EXPECT_EQ(fastest, scc.MinFrameInterval);
  EXPECT_EQ(control->GetMaxAvailableFrameRate(pin.Get(), index, SIZE{320, 240}, &fastest),
            E_INVALIDARG);
  LONGLONG actual = 0;
  EXPECT_EQ(control->GetCurrentActualFrameRate(pin.Get(), &actual), VFW_E_NOT_CONNECTED);

  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
  ASSERT_EQ(control->GetCurrentActualFrameRate(pin.Get(), &actual), S_OK);
  EXPECT_EQ(actual, CurrentFormat(c.config.Get()).Vih()->AvgTimePerFrame);
  // Set before Run, so that no free-running frame gets through first and spoils the count of zero
  // below.
  ASSERT_EQ(control->SetMode(pin.Get(), VideoControlFlag_ExternalTriggerEnable), S_OK);
  ASSERT_EQ(control->GetMode(pin.Get(), &mode), S_OK);
  EXPECT_EQ(mode, VideoControlFlag_ExternalTriggerEnable);
  ASSERT_EQ(c.control->Run(), S_OK);
  // The same wait of 400 ms must bring at least four frames once the trigger is off at the end of
  // the test, so zero frames here means the camera is really waiting.
  Sleep(400);
  EXPECT_EQ(c.sink->SampleCount(), 0u) << "frames without a trigger";
  ASSERT_EQ(c.sim->FireExternalTrigger(), S_OK);
  // Polls for up to a second and checks nothing itself. If the frame does not come, the exact
  // count of two further down fails.
  for (int i = 0; i < 100 && c.sink->SampleCount() < 1; ++i) Sleep(10);
  // Leaves out of the log whatever the external trigger mode and its frame wrote, so that the two
  // entries checked below are those of the next SetMode.
  c.sim->ClearLog();
  ASSERT_EQ(control->SetMode(pin.Get(), VideoControlFlag_Trigger), S_OK);
  for (int i = 0; i < 100 && c.sink->SampleCount() < 2; ++i) Sleep(10);
  // Waits beyond the second frame to catch surplus ones. The count must be exactly two, one from
  // the external trigger and one from the software trigger.
  Sleep(300);
  EXPECT_EQ(c.sink->SampleCount(), 2u);
  // The software trigger went to the camera as the pages write it.
  std::vector<SimCameraLogEntry> log = LogOf(c.sim.Get());
  // The order is part of the check: the trigger mode register is written first and the software
  // trigger register second.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].dwAddress, iidc::kRegTriggerMode);
  EXPECT_EQ(log[0].dwValue, 0x82E00000u);
  EXPECT_EQ(log[1].dwAddress, iidc::kRegSoftwareTrigger);
  // Mode 0 turns triggering off while the graph is still running; the frames must resume without a
  // stop.
  ASSERT_EQ(control->SetMode(pin.Get(), 0), S_OK);
  Sleep(400);
  EXPECT_GT(c.sink->SampleCount(), 5u) << "free running again";
  EXPECT_EQ(control->SetMode(pin.Get(), VideoControlFlag_FlipHorizontal), E_INVALIDARG);
  FinishWithin(20000, "stopping the capture graph", [&] { c.control->Stop(); });
}

// A downstream that takes 150 ms per frame of a 30 frames/s stream: the frames it had no
// buffer for are counted dropped, the ones it took not dropped.
TEST(SimcamControls, DroppedFramesCountWhatTheDownstreamWasTooSlowFor) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY800, 640, 480, false, 333333), S_OK);
  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
  ComPtr<IAMDroppedFrames> dropped;
  ASSERT_EQ(c.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, c.camera.Get(),
                                     IID_IAMDroppedFrames, dropped.PutVoid()),
            S_OK);
  c.sink->SlowDown(150);
  // The limits below use the measured time, not the 1500 ms asked for, because starting and
  // stopping the graph count too and may take long on a busy machine.
  const DWORD start = GetTickCount();
  const std::vector<CapturedSample> got = c.RunFor(1500);
  const long elapsedMs = long(GetTickCount() - start);
  long lost = 0, kept = 0, average = 0;
  ASSERT_EQ(dropped->GetNumDropped(&lost), S_OK);
  ASSERT_EQ(dropped->GetNumNotDropped(&kept), S_OK);
  ASSERT_EQ(dropped->GetAverageFrameSize(&average), S_OK);
  // The frame filled as the stream stops counts, though the stop keeps it from the sink.
  EXPECT_GE(size_t(kept), got.size());
  EXPECT_LE(size_t(kept), got.size() + 1);
  EXPECT_LE(kept, elapsedMs / 150 + 1) << "more frames than the sink can take";
  // One frame in the sink lasts 150 ms, or 4.5 frame periods of 33.3 ms, so about 3.5 frames are
  // lost for each one kept. Asking for twice as many leaves room for uneven timing.
  EXPECT_GE(lost, 2 * kept) << "a slow downstream drops frames";
  // The camera can't have produced more than 30 frames/s over the run. For 1500 ms that is 45, and
  // 2 more are allowed for the edges.
  EXPECT_LE(lost + kept, elapsedMs * 30 / 1000 + 2) << "more frames than the run had time for";
  EXPECT_EQ(average, 640 * 480);
  long numbers[8] = {};
  long copied = 0;
  // Gives the numbers of the dropped frames. Getting all eight requires at least eight drops in
  // the run. The numbers must rise strictly, and the last must be below the total of lost and kept
  // because counting starts at 0.
  ASSERT_EQ(dropped->GetDroppedInfo(8, numbers, &copied), S_OK);
  EXPECT_EQ(copied, 8);
  for (long i = 1; i < copied; ++i) EXPECT_GT(numbers[i], numbers[i - 1]);
  EXPECT_LT(numbers[copied - 1], lost + kept);
  EXPECT_EQ(dropped->GetDroppedInfo(0, numbers, &copied), E_INVALIDARG);

  // A downstream that keeps up drops nothing; each run counts anew.
  c.sink->SlowDown(0);
  // Asked for on the connection left from the first run, without rendering again. Had the counters
  // carried over, lost would still hold the eight or more drops of that run and break the limit of
  // one below.
  ASSERT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY800, 640, 480, false, 666666), S_OK);
  const std::vector<CapturedSample> again = c.RunFor(800);
  ASSERT_EQ(dropped->GetNumDropped(&lost), S_OK);
  ASSERT_EQ(dropped->GetNumNotDropped(&kept), S_OK);
  EXPECT_GE(size_t(kept), again.size());
  EXPECT_LE(size_t(kept), again.size() + 1);
  EXPECT_LE(lost, 1);
}

// ---- saved settings ----

// The bytes of a stream from its start.
std::vector<uint8_t> StreamBytes(IStream* stream) {
  // Works only for streams made on global memory, as StreamOf makes them. The length comes from
  // Stat because the memory block may be larger than the data in it. The handle remains the
  // stream's, so it is unlocked but not freed, and the stream's position doesn't move.
  HGLOBAL memory = nullptr;
  STATSTG stat = {};
  if (FAILED(GetHGlobalFromStream(stream, &memory)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME)))
    return {};
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(memory));
  std::vector<uint8_t> bytes(p, p + stat.cbSize.QuadPart);
  GlobalUnlock(memory);
  return bytes;
}

// TRUE makes the stream free its memory on its last release. The position goes back to the start
// after writing; otherwise Load would begin at the end and find nothing. An empty vector gives an
// empty stream ready to be written.
ComPtr<IStream> StreamOf(const std::vector<uint8_t>& bytes) {
  ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()))) return {};
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  LARGE_INTEGER zero = {};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

// What the filter saves now.
std::vector<uint8_t> SavedSettings(IBaseFilter* filter) {
  // Calls Save directly, so the result is the bare record without the class identifier that
  // OleSaveToStream puts in front. FALSE leaves the dirty state alone, which lets the tests take a
  // snapshot and still check IsDirty afterwards. Any failure gives an empty vector.
  ComPtr<IPersistStream> persist;
  ComPtr<IStream> stream = StreamOf({});
  if (!stream || FAILED(filter->QueryInterface(IID_IPersistStream, persist.PutVoid())) ||
      FAILED(persist->Save(stream.Get(), FALSE)))
    return {};
  return StreamBytes(stream.Get());
}

// Looks at the filter's first pin only and returns null if there is none or it lacks the
// interface. Next hands over a reference to the pin, which Adopt passes to the ComPtr to release.
ComPtr<IAMStreamConfig> ConfigOf(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  IPin* p = nullptr;
  ComPtr<IAMStreamConfig> config;
  if (SUCCEEDED(filter->EnumPins(pins.Put())) && pins->Next(1, &p, nullptr) == S_OK) {
    ComPtr<IPin> pin = ComPtr<IPin>::Adopt(p);
    pin.As(IID_IAMStreamConfig, &config);
  }
  return config;
}

// As ffmpeg's -video_device_save and -video_device_load: the class and the filter's record
// into a stream, and a new filter of that class made from it.
TEST(SimcamSettings, SavedAndLoadedAsFfmpegDoes) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  Driver driver;
  ASSERT_EQ(c.camera.As(IID_IKsPropertySet, &driver.props), S_OK);
  ComPtr<IPersistStream> persist;
  ASSERT_EQ(c.camera.As(IID_IPersistStream, &persist), S_OK);
  // S_FALSE means nothing to save and S_OK means changed, so SUCCEEDED can't tell them apart and
  // the exact values are compared.
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  iidc::CameraFeatureRecord f = {};
  ASSERT_EQ(driver.Get(kPropsetFeatures, iidc::kFeatureBrightness, &f), S_OK);
  // Three changes by three routes, a feature record, a raw register write and the stream format,
  // so that the record has to hold each kind of setting.
  f.nValue = 200;
  ASSERT_EQ(driver.Set(kPropsetFeatures, iidc::kFeatureBrightness, &f), S_OK);
  ASSERT_EQ(driver.Write(iidc::kRegTriggerMode, 0x82E00000), S_OK);
  ASSERT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY800, 640, 480, true, 0), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);

  ComPtr<IStream> file = StreamOf({});
  ASSERT_TRUE(file);
  ASSERT_EQ(OleSaveToStream(persist.Get(), file.Get()), S_OK);
  // OleSaveToStream calls Save with the clear-dirty argument TRUE, unlike SavedSettings, so the
  // filter must count as unchanged again.
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ULARGE_INTEGER most = {};
  ASSERT_EQ(persist->GetSizeMax(&most), S_OK);
  // The stream holds the 16-byte class identifier and then the record, while GetSizeMax speaks for
  // the record alone.
  EXPECT_LE(StreamBytes(file.Get()).size(), sizeof(CLSID) + most.QuadPart);

  ComPtr<IBaseFilter> loaded;
  Driver back;
  ASSERT_TRUE(LoadSaved(file.Get(), &loaded, &back));
  ASSERT_EQ(back.Get(kPropsetFeatures, iidc::kFeatureBrightness, &f), S_OK);
  EXPECT_EQ(f.nValue, 200);
  uint32_t trigger = 0;
  ASSERT_EQ(back.Read(iidc::kRegTriggerMode, &trigger), S_OK);
  EXPECT_EQ(trigger, 0x82E00000u);
  MediaType format = CurrentFormat(ConfigOf(loaded.Get()).Get());
  ASSERT_TRUE(format.Vih());
  EXPECT_EQ(format.Vih()->bmiHeader.biWidth, 640);
  EXPECT_FALSE(IsRectEmpty(&format.Vih()->rcSource)) << "the Format_7 region";
  // Comparing whole records covers the settings not checked one by one above.
  EXPECT_EQ(SavedSettings(loaded.Get()), SavedSettings(c.camera.Get()));
}

// A record that is short, too long, of another version, garbage or another camera's is refused
// with an error and changes nothing; what follows a good record in the stream is left there.
TEST(SimcamSettings, ARefusedRecordChangesNothing) {
  EnsureRegistered();
  CameraObject source;
  ASSERT_TRUE(source.Make());
  // Moves the source away from the defaults, so that loading its record into a new camera makes a
  // visible difference in the last part of the test.
  ASSERT_EQ(source.driver.Write(iidc::kRegTriggerMode, 0x82E00000), S_OK);
  const std::vector<uint8_t> good = SavedSettings(source.filter.Get());
  // The header is 12 bytes, with the version at offset 4 and the payload's length at offset 8. The
  // cases below overwrite fixed offsets and need a payload behind it.
  ASSERT_GT(good.size(), 12u);
  // Writes little-endian, lowest byte first: 0x10000 becomes the bytes 0, 0, 1, 0. Multiplication
  // binds tighter than the shift, so the shift is by 8 * i.
  auto put32 = [](std::vector<uint8_t>& r, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + size_t(i)] = uint8_t(v >> 8 * i);
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    // The error tells the stages apart. Damage to the structure or the version gives a file error;
    // a well-formed record that doesn't suit this camera gives E_INVALIDARG. Garbage has a wrong
    // version too, yet must be reported as a wrong format.
    HRESULT hr;
  } cases[] = {
      {"empty", [](std::vector<uint8_t>& r) { r.clear(); }, VFW_E_INVALID_FILE_FORMAT},
      {"half a header", [](std::vector<uint8_t>& r) { r.resize(6); }, VFW_E_INVALID_FILE_FORMAT},
      {"one byte short", [](std::vector<uint8_t>& r) { r.pop_back(); }, VFW_E_INVALID_FILE_FORMAT},
      {"longer than any record", [&](std::vector<uint8_t>& r) { put32(r, 8, 0x10000); },
       VFW_E_INVALID_FILE_FORMAT},
      {"a payload longer than its fields",
       [&](std::vector<uint8_t>& r) {
         // The length in the header is raised along with the extra byte, so header and size agree
         // and the surplus after the last field is the only thing wrong.
         r.push_back(0);
         put32(r, 8, uint32_t(r.size() - 12));
       },
       VFW_E_INVALID_FILE_FORMAT},
      {"version 2", [&](std::vector<uint8_t>& r) { put32(r, 4, 2); }, VFW_E_INVALID_FILE_VERSION},
      {"garbage",
       [](std::vector<uint8_t>& r) {
         for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 53 + 7);
       },
       VFW_E_INVALID_FILE_FORMAT},
      {"another profile's", [](std::vector<uint8_t>& r) { r[16] = '0'; }, E_INVALIDARG},
      {"brightness out of range", [&](std::vector<uint8_t>& r) { put32(r, 17, 9999); },
       E_INVALIDARG},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<uint8_t> spoilt = good;
    k.spoil(spoilt);
    // A new camera for each case, so that one case can't leave state behind that hides a change
    // made by the next.
    CameraObject cam;
    ASSERT_TRUE(cam.Make());
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(cam.filter.As(IID_IPersistStream, &persist), S_OK);
    const std::vector<uint8_t> before = SavedSettings(cam.filter.Get());
    INT32 logBefore = 0;
    // The log shows writes that a comparison of settings would miss, such as a value set and then
    // put back. A refused record must be rejected before anything goes to the camera.
    cam.sim->GetLogCount(&logBefore);
    ComPtr<IStream> stream = StreamOf(spoilt);
    EXPECT_EQ(persist->Load(stream.Get()), k.hr);
    EXPECT_EQ(SavedSettings(cam.filter.Get()), before);
    INT32 logAfter = 0;
    cam.sim->GetLogCount(&logAfter);
    EXPECT_EQ(logAfter, logBefore);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
  }

  // A good record with another object's data after it, as in a graph file.
  CameraObject cam;
  ASSERT_TRUE(cam.Make());
  ComPtr<IPersistStream> persist;
  ASSERT_EQ(cam.filter.As(IID_IPersistStream, &persist), S_OK);
  std::vector<uint8_t> followed = good;
  followed.insert(followed.end(), {1, 2, 3, 4});
  ComPtr<IStream> stream = StreamOf(followed);
  ASSERT_EQ(persist->Load(stream.Get()), S_OK);
  LARGE_INTEGER zero = {};
  ULARGE_INTEGER at = {};
  // Seeking by zero from the current position only reports it. Load must stop right after its own
  // record, since the next object in a graph file reads from there.
  ASSERT_EQ(stream->Seek(zero, STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(at.QuadPart, good.size());
  EXPECT_EQ(SavedSettings(cam.filter.Get()), good);
  EXPECT_EQ(persist->Load(nullptr), E_POINTER);

  // Not while the camera runs, nor with another frame size than its connection's.
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY422, 320, 240, false, 0), S_OK);
  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
  ASSERT_EQ(c.camera.As(IID_IPersistStream, &persist), S_OK);
  // The record holds a frame size other than the connected 320x240. Once the camera runs, the same
  // record gives VFW_E_NOT_STOPPED, so the running state is judged before the size.
  EXPECT_EQ(persist->Load(StreamOf(good).Get()), VFW_E_ALREADY_CONNECTED);
  ASSERT_EQ(c.control->Run(), S_OK);
  EXPECT_EQ(persist->Load(StreamOf(good).Get()), VFW_E_NOT_STOPPED);
  FinishWithin(20000, "stopping the capture graph", [&] { c.control->Stop(); });
}

// ---- playback of a recording ----

// A recording in this program's temporary folder: three Y422 320x240 frames at 15 frames/s.
struct TestRecording {
  std::string name;
  std::vector<std::vector<uint8_t>> frames;

  // The argument is a base name: the recording consists of a .json file, which Path() names, and a
  // .raw file with the frames. Problems are reported with EXPECT because a constructor can't use
  // ASSERT; frames then stays short.
  explicit TestRecording(const char* what) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    name = std::string(folder) + what;
    recording::Format f;
    f.kind = tarvik::kY422;
    f.width = 320;
    f.height = 240;
    f.rowStride = 640;
    // Y422 takes two bytes a pixel, so a row of 320 is 640 bytes and a frame 153600.
    f.frameBytes = 640 * 240;
    f.frameRate = 15.0;
    std::string error;
    auto writer = recording::Writer::Create(name, f, &error);
    EXPECT_TRUE(writer) << error;
    for (uint32_t n = 0; writer && n < 3; ++n) {
      // A different last argument for each frame, 100 to 102, keeps the frames distinguishable, so
      // a wrong order in playback shows. The copies kept here are what the played samples are
      // compared with.
      frames.push_back(MakeFrame(kY422, 320, 240, 100 + n));
      EXPECT_TRUE(writer->Append(frames.back().data(), frames.back().size(), n * 666666, &error));
    }
    if (writer) {
      EXPECT_TRUE(writer->Finish(&error)) << error;
    }
  }
  std::wstring Path() const { return std::wstring(name.begin(), name.end()) + L".json"; }
};

// Chosen through ISimCamera: the camera offers the recorded mode alone and delivers the
// recorded frames in order, looping, byte for byte, at the recorded rate.
TEST(SimcamPlayback, TheRecordedFramesLoopingAndBitExact) {
  EnsureRegistered();
  const TestRecording rec("simcam-playback");
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_EQ(c.sim->SelectRecording(rec.Path().c_str()), S_OK);
  WCHAR name[16];
  ASSERT_EQ(c.sim->GetProfileName(name, 16), S_OK);
  EXPECT_STREQ(name, L"playback");
  int count = 0, size = 0;
  ASSERT_EQ(c.config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 1);
  MediaType now = CurrentFormat(c.config.Get());
  ASSERT_TRUE(now.Vih());
  EXPECT_EQ(now.subtype, kSubtypeY422);
  EXPECT_EQ(now.Vih()->bmiHeader.biWidth, 320);
  EXPECT_EQ(now.Vih()->AvgTimePerFrame, 666666);
  // 333333 is 30 frames/s, twice the recorded rate. With a single recorded rate there is no other
  // step to round to, so the request is refused.
  EXPECT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY422, 320, 240, false, 333333),
            VFW_E_INVALIDMEDIATYPE)
      << "faster than the recording";

  // This test reads the samples' bytes and not just their hashes or times, and it makes its sink
  // without the 0 and false that the others pass.
  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything)));
  // Seven samples are two full loops of the three frames and the start of a third, so the step
  // from last frame to first is crossed twice.
  const std::vector<CapturedSample> got = c.RunUntil(7, 10000);
  ASSERT_GE(got.size(), 7u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].stop - got[i].start, 666666) << i;
    // Sample 0 must be the first recorded frame, and sample 6 is that frame again. A skipped or
    // repeated frame shifts all later ones, so the test stops at the first mismatch.
    ASSERT_EQ(got[i].data, rec.frames[i % 3]) << "sample " << i;
  }
}

// Chosen by the environment when the camera is made; a missing or truncated recording is an
// error then, and through ISimCamera an error that leaves the camera as it was.
TEST(SimcamPlayback, FromTheEnvironmentAndBadRecordingsRefused) {
  EnsureRegistered();
  const TestRecording rec("simcam-playback-env");
  SetEnvironmentVariableW(SIMCAM_PLAYBACK_VARIABLE, rec.Path().c_str());
  {
    CameraObject cam;
    ASSERT_TRUE(cam.Make());
    WCHAR name[16];
    ASSERT_EQ(cam.sim->GetProfileName(name, 16), S_OK);
    EXPECT_STREQ(name, L"playback");
  }
  const TestRecording cut("simcam-playback-cut");
  HANDLE raw = CreateFileA((cut.name + ".raw").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  ASSERT_NE(raw, INVALID_HANDLE_VALUE);
  // Leaves two whole frames and 100 bytes of the third, 307300 of 460800 bytes. The .json file is
  // untouched and still describes three frames.
  SetFilePointer(raw, 640 * 240 * 2 + 100, nullptr, FILE_BEGIN);
  SetEndOfFile(raw);
  CloseHandle(raw);
  struct Case {
    std::wstring path;
    HRESULT hr;
    const char* named;
  } cases[] = {
      {L"C:\\no\\such\\recording.json", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ".json"},
      {cut.Path(), VFW_E_INVALID_FILE_FORMAT, ".raw"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.named);
    SetEnvironmentVariableW(SIMCAM_PLAYBACK_VARIABLE, k.path.c_str());
    ComPtr<IBaseFilter> none;
    EXPECT_EQ(CoCreateInstance(CLSID_SimCamera, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               none.PutVoid()),
              k.hr);
    // Must be cleared before the next camera is made, or its creation would fail in the same way.
    // That camera then starts with its default profile, which the refused SelectRecording has to
    // leave in place.
    SetEnvironmentVariableW(SIMCAM_PLAYBACK_VARIABLE, nullptr);
    CameraObject cam;
    ASSERT_TRUE(cam.Make());
    EXPECT_EQ(cam.sim->SelectRecording(k.path.c_str()), k.hr);
    WCHAR problem[300];
    ASSERT_EQ(cam.sim->GetProblem(problem, 300), S_OK);
    // The message has to name the file at fault: the .json when the recording is missing, the .raw
    // when the frames are cut short.
    EXPECT_NE(std::wstring(problem).find(std::wstring(k.named, k.named + std::strlen(k.named))),
              std::wstring::npos)
        << Narrow(problem);
    WCHAR name[16];
    ASSERT_EQ(cam.sim->GetProfileName(name, 16), S_OK);
    EXPECT_STREQ(name, L"1.31") << "the camera changed";
    // After a refusal the camera must still accept a good recording, and that success must empty
    // the problem text left by the failure.
    EXPECT_EQ(cam.sim->SelectRecording(rec.Path().c_str()), S_OK);
    ASSERT_EQ(cam.sim->GetProblem(problem, 300), S_OK);
    EXPECT_STREQ(problem, L"");
  }
  SetEnvironmentVariableW(SIMCAM_PLAYBACK_VARIABLE, nullptr);
}

}  // namespace
}  // namespace wt
