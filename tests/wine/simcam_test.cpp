// simcam.ax as capture programs meet it: registered with regsvr32, listed by the system device
// enumerator in the video capture category, bound by its moniker, its format set through
// IAMStreamConfig and its graph built by the capture graph builder; the driver's property sets
// against the camera's log; simcam -> tarvik -> sink; start and stop over and over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bounds.h"
#include "driver_records.h"
#include "iidc_registers.h"
#include "picture_file.h"
#include "recording.h"
#include "simcam_util.h"

namespace wt {
namespace {

// ---- registration ----

TEST(SimcamRegistration, Regsvr32ListsTheCameraAndUnregisterRemovesIt) {
  ASSERT_FALSE(Option("simcam").empty()) << "--simcam=PATH not given";
  ASSERT_EQ(RegisterSimcam(true), 0);
  EXPECT_EQ(RegistryString(ClsidKey(), nullptr), SIMCAM_FRIENDLY_NAME);
  EXPECT_EQ(RegistryString(ClsidKey() + L"\\InprocServer32", nullptr), SimcamPath());
  EXPECT_EQ(RegistryString(ClsidKey() + L"\\InprocServer32", L"ThreadingModel"), L"Both");

  ComPtr<IMoniker> device = FindDevice(SIMCAM_FRIENDLY_NAME);
  ASSERT_TRUE(device) << "the device enumerator does not list the camera";
  WCHAR szClsid[40];
  StringFromGUID2(CLSID_SimCamera, szClsid, 40);
  EXPECT_EQ(BagString(device.Get(), L"CLSID"), szClsid);
  // Not among the ordinary DirectShow filters.
  EXPECT_TRUE(RegistryString(std::wstring(L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}"
                                          L"\\Instance\\") +
                                 szClsid,
                             L"FriendlyName")
                  .empty());

  ASSERT_EQ(RegisterSimcam(false), 0);
  EXPECT_FALSE(FindDevice(SIMCAM_FRIENDLY_NAME));
  EXPECT_TRUE(RegistryString(ClsidKey() + L"\\InprocServer32", nullptr).empty());
  // Unregistering what is gone is no failure; the other tests want it back.
  EXPECT_EQ(RegisterSimcam(false), 0);
  ASSERT_EQ(RegisterSimcam(true), 0);
}

// ---- capture through the capture graph builder ----

TEST(SimcamCapture, PinTellsItsCategoryAndPages) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  ComPtr<IPin> pin;
  ASSERT_EQ(c.config.As(IID_IPin, &pin), S_OK);
  ComPtr<IKsPropertySet> props;
  ASSERT_EQ(pin.As(IID_IKsPropertySet, &props), S_OK);
  GUID category = GUID_NULL;
  DWORD returned = 0;
  ASSERT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                       sizeof category, &returned),
            S_OK);
  EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
  EXPECT_EQ(returned, sizeof(GUID));
  PIN_INFO info = {};
  ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
  EXPECT_STREQ(info.achName, L"Capture");
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  if (info.pFilter) info.pFilter->Release();

  // Stream control on the pin; camera control and video proc amp on the filter.
  auto page = [](uint32_t first) {
    return GUID{first, 0xA074, 0x40D5, {0x81, 0xAE, 0x84, 0x97, 0xD2, 0x86, 0x0F, 0x9C}};
  };
  const GUID streamPage = page(0x7B0FBA76), cameraPage = page(0x7B0FBA66);
  const GUID procAmpPage = page(0x7B0FBA56);
  for (auto [object, want] : {std::pair<IUnknown*, std::vector<GUID>>{pin.Get(), {streamPage}},
                              {c.camera.Get(), {cameraPage, procAmpPage}}}) {
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(object->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()), S_OK);
    CAUUID ids = {};
    ASSERT_EQ(pages->GetPages(&ids), S_OK);
    std::vector<GUID> got(ids.pElems, ids.pElems + ids.cElems);
    CoTaskMemFree(ids.pElems);
    EXPECT_EQ(got, want);
  }
}

TEST(SimcamCapture, CapturesTimedFramesOfTheFormatSet) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  const REFERENCE_TIME interval = 666666;  // 15 frames/s
  ASSERT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY800, 640, 480, false, interval), S_OK);
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(c.config->GetFormat(&pmt), S_OK);
  MediaType now = MediaType::From(*pmt);
  DeleteMediaType(pmt);
  EXPECT_EQ(now.subtype, kSubtypeY800);
  EXPECT_EQ(now.Vih()->AvgTimePerFrame, interval);

  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything)));
  const std::vector<CapturedSample> samples = c.RunFor(1000);
  // 15 frames a second: about 15 in the second, give or take the start and a slow machine.
  ASSERT_GE(samples.size(), 5u);
  EXPECT_LE(samples.size(), 17u);
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].length, 640 * 480) << i;
    ASSERT_TRUE(samples[i].timed) << i;
    EXPECT_EQ(samples[i].stop - samples[i].start, interval) << i;
    EXPECT_GE(samples[i].start, 0) << i;
    if (i > 0) {
      EXPECT_GE(samples[i].start, samples[i - 1].stop) << i;
      EXPECT_EQ((samples[i].start - samples[0].start) % interval, 0) << i;
    }
  }
  // Stream times of a run of about a second.
  EXPECT_LT(samples.back().start, 30000000);
  EXPECT_TRUE(samples[0].discontinuity);
  EXPECT_NE(samples[0].hash, samples.back().hash) << "the scene does not move";
  LONGLONG delivered = 0;
  ASSERT_EQ(c.sim->GetFramesDelivered(&delivered), S_OK);
  EXPECT_GE(delivered, LONGLONG(samples.size()));
}

// The pin sizes the downstream pin's allocator when it offers one, and brings its own when not.
TEST(SimcamCapture, AllocatorOfTheSinkOrItsOwn) {
  EnsureRegistered();
  for (long cap : {0L, LONG_MAX}) {
    SCOPED_TRACE(cap ? "sink's allocator" : "own allocator");
    Capture c;
    ASSERT_TRUE(c.Make());
    ASSERT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY422, 640, 480, false, 0), S_OK);
    ASSERT_TRUE(c.ConnectDirect(TestSink::Create(TestSink::Accept::kAnything, cap, false)));
    ComPtr<IMemAllocator> used = c.sink->In().Notified();
    ASSERT_TRUE(used);
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(used->GetProperties(&props), S_OK);
    EXPECT_GE(props.cbBuffer, 640 * 480 * 2);
    if (cap) {
      ASSERT_FALSE(c.sink->OwnAllocator()->Requests().empty());
      EXPECT_GE(c.sink->OwnAllocator()->Requests().back().cbBuffer, 640 * 480 * 2);
    }
    std::vector<CapturedSample> got = c.RunFor(500);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].length, 640 * 480 * 2);
  }
}

TEST(SimcamCapture, SetFormatBetweenRunsChangesTheDeliveredSize) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything)));
  std::vector<CapturedSample> first = c.RunFor(400);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].length, 640 * 480);  // the camera's own Y800 640x480

  struct Step {
    const GUID* subtype;
    LONG w, h;
    bool bFormat7;
    long bytes;
  } steps[] = {
      {&kSubtypeY422, 320, 240, false, 320 * 240 * 2},
      {&kSubtypeY800, 640, 480, true, 640 * 480},  // a Format_7 region
      {&kSubtypeY800, 1024, 768, false, 1024 * 768},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << (s.bFormat7 ? " Format_7" : ""));
    ASSERT_EQ(SetCameraFormat(c.config.Get(), *s.subtype, s.w, s.h, s.bFormat7, 0), S_OK);
    AM_MEDIA_TYPE mt = {};
    ComPtr<IPin> pin;
    ASSERT_EQ(c.config.As(IID_IPin, &pin), S_OK);
    ASSERT_EQ(pin->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, *s.subtype);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth, s.w);
    FreeMediaTypeFields(&mt);
    std::vector<CapturedSample> got = c.RunFor(400);
    ASSERT_FALSE(got.empty());
    for (const CapturedSample& x : got) EXPECT_EQ(x.length, s.bytes);
  }
  // A format the camera does not have is refused and changes nothing.
  MediaType bad = VideoType(kSubtypeY800, 333, 222, 8, MAKEFOURCC('Y', '8', '0', '0'), -1, TRUE);
  AM_MEDIA_TYPE view = bad.View();
  EXPECT_EQ(c.config->SetFormat(&view), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(c.config->SetFormat(nullptr), E_POINTER);
}

TEST(SimcamCapture, StartsAndStopsTwentyTimesWithFormatChanges) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
  c.RunFor(200);
  const int threads = ThreadsOfThisProcess();
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    const bool small = run % 2 == 0;
    ASSERT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY800, small ? 320 : 640, small ? 240 : 480,
                              true, 0),
              S_OK);
    std::vector<CapturedSample> got = c.RunFor(400);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().length, small ? 320 * 240 : 640 * 480);
  }
  // Each run's streaming thread is gone with its stop.
  EXPECT_LE(ThreadsOfThisProcess(), threads + 1);
}

// The graph's Stop takes the graph's lock and then the camera's, and the graph holds its lock
// while it reconnects; so a SetFormat that reconnects must not hold the camera's lock through
// the reconnection. Here, as the graph takes the connection down to make it anew, another
// thread stops the camera as the graph would, and the reconnection waits for it.
TEST(SimcamCapture, AReconnectingSetFormatLetsTheCameraStopMeanwhile) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_TRUE(c.ConnectDirect(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
  HRESULT hrStop = E_FAIL;
  bool bStopped = false;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread stopper;
  c.sink->OnDisconnect([&] {
    c.sink->OnDisconnect(nullptr);
    stopper = std::thread([&] {
      hrStop = c.camera->Stop();
      SetEvent(done);
    });
    bStopped = WaitForSingleObject(done, 5000) == WAIT_OBJECT_0;
  });
  HRESULT hrFormat = E_FAIL;
  FinishWithin(30000, "a reconnecting SetFormat", [&] {
    hrFormat = SetCameraFormat(c.config.Get(), kSubtypeY422, 320, 240, false, 0);
  });
  FinishWithin(30000, "the camera's Stop", [&] {
    if (stopper.joinable()) stopper.join();
  });
  CloseHandle(done);
  EXPECT_TRUE(bStopped) << "the camera's Stop waited for the reconnection";
  EXPECT_EQ(hrStop, S_OK);
  EXPECT_EQ(hrFormat, S_OK);
  ComPtr<IPin> pin;
  ASSERT_EQ(c.config.As(IID_IPin, &pin), S_OK);
  MediaType now = PinType(pin.Get());
  ASSERT_TRUE(now.Vih());
  EXPECT_EQ(now.subtype, kSubtypeY422);
  EXPECT_EQ(now.Vih()->bmiHeader.biWidth, 320);
}

// ---- the driver's property sets ----

TEST(SimcamDriver, RegisterWritesReachTheCamera) {
  EnsureRegistered();
  CameraObject cam;
  ASSERT_TRUE(cam.Make());
  ASSERT_EQ(cam.sim->ClearLog(), S_OK);
  ASSERT_EQ(cam.driver.Write(iidc::kRegTriggerDelay, 0x82000000), S_OK);
  std::vector<SimCameraLogEntry> log = LogOf(cam.sim.Get());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].nKind, SIMCAM_LOG_REGISTER_WRITE);
  EXPECT_EQ(log[0].dwAddress, iidc::kRegTriggerDelay);
  EXPECT_EQ(log[0].dwValue, 0x82000000u);
  EXPECT_TRUE(log[0].bSucceeded);

  uint32_t value = 0;
  ASSERT_EQ(cam.driver.Read(iidc::kRegBasicFunctionInquiry, &value), S_OK);
  EXPECT_EQ(value & iidc::kMemoryChannelCountMask, 3u);  // the 1.31 profile's channels
  // Switching to the 320x240 vendor mode through the registers changes the streamed format.
  ASSERT_EQ(cam.driver.Write(iidc::kRegCurrentVideoMode, iidc::kModeWord320x240Y800), S_OK);
  ASSERT_EQ(cam.driver.Read(iidc::kRegCurrentVideoMode, &value), S_OK);
  EXPECT_EQ(value, iidc::kModeWord320x240Y800);

  // Short records and unknown sets are refused.
  uint32_t shortRecord[7] = {};
  EXPECT_EQ(cam.driver.props->Set(kPropsetRegisters, iidc::CAMREG_VALUE, shortRecord,
                                  sizeof shortRecord, shortRecord, sizeof shortRecord),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  iidc::CameraRegisterRecord r = {};
  EXPECT_EQ(cam.driver.Set(AMPROPSETID_Pin, 0, &r), E_PROP_SET_UNSUPPORTED);
  EXPECT_EQ(cam.driver.Set(kPropsetRegisters, 99, &r), E_PROP_ID_UNSUPPORTED);
}

TEST(SimcamDriver, FeaturesAndFormat7ThroughTheRecords) {
  EnsureRegistered();
  CameraObject cam;
  ASSERT_TRUE(cam.Make());
  iidc::CameraFeatureRecord f = {};
  std::memset(f.header, 0xA5, sizeof f.header);
  ASSERT_EQ(cam.driver.Get(kPropsetFeatures, iidc::kFeatureBrightness, &f), S_OK);
  EXPECT_EQ(f.nMinimum, 0);
  EXPECT_EQ(f.nMaximum, 255);
  EXPECT_EQ(f.header[0], 0xA5) << "the driver's header is left alone";
  f.nValue = 200;
  f.dwFlags &= ~(iidc::FEATURE_FLAG_AUTO | iidc::FEATURE_FLAG_ONE_PUSH);
  cam.sim->ClearLog();
  ASSERT_EQ(cam.driver.Set(kPropsetFeatures, iidc::kFeatureBrightness, &f), S_OK);
  iidc::CameraFeatureRecord back = {};
  ASSERT_EQ(cam.driver.Get(kPropsetFeatures, iidc::kFeatureBrightness, &back), S_OK);
  EXPECT_EQ(back.nValue, 200);
  std::vector<SimCameraLogEntry> log = LogOf(cam.sim.Get());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].nKind, SIMCAM_LOG_FEATURE_SET);
  EXPECT_EQ(log[0].nFeature, int(iidc::kFeatureBrightness));
  EXPECT_EQ(log[0].dwValue, 200u);
  f.nValue = 9999;
  EXPECT_LT(cam.driver.Set(kPropsetFeatures, iidc::kFeatureBrightness, &f), 0);

  // Format_7 mode 0, Y800: a 640x480 region at (80, 60) with the largest packet, streamed
  // once the format registers name Format_7.
  ASSERT_EQ(cam.driver.Write(iidc::kRegCurrentVideoMode, iidc::NumberWord(0)), S_OK);
  ASSERT_EQ(cam.driver.Write(iidc::kRegCurrentVideoFormat, iidc::NumberWord(iidc::kFormat7)), S_OK);
  iidc::Format7Selector sel = {iidc::kCodingY800, 0};
  ASSERT_EQ(cam.driver.Set(kPropsetRegisters, iidc::CAMREG_FORMAT7_SELECT, &sel), S_OK);
  iidc::Format7Record r = {};
  ASSERT_EQ(cam.driver.Get(kPropsetRegisters, iidc::CAMREG_FORMAT7, &r), S_OK);
  EXPECT_EQ(r.dwMaxImageSize, iidc::PackHalves(1600, 1200));
  EXPECT_EQ(r.dwUnitSize, iidc::PackHalves(8, 2));
  r.dwImageSize = iidc::PackHalves(640, 480);
  EXPECT_EQ(r.dwImageSize, 0x028001E0u);
  r.dwLeft = 80;
  r.dwTop = 60;
  r.dwWidth = 640;
  r.dwHeight = 480;
  ASSERT_EQ(cam.driver.Set(kPropsetRegisters, iidc::CAMREG_FORMAT7, &r), S_OK);
  ASSERT_EQ(cam.driver.Get(kPropsetRegisters, iidc::CAMREG_FORMAT7, &r), S_OK);
  r.dwBytesPerPacket = iidc::LowHalf(r.dwPacketParameters);
  cam.sim->ClearLog();
  ASSERT_EQ(cam.driver.Set(kPropsetRegisters, iidc::CAMREG_FORMAT7_APPLY, &r), S_OK);
  ASSERT_EQ(cam.driver.Get(kPropsetRegisters, iidc::CAMREG_FORMAT7, &r), S_OK);
  EXPECT_EQ(r.dwImageSize, 0x028001E0u);
  // One packet per 125 us bus cycle.
  const uint64_t packets = (640 * 480 + r.dwBytesPerPacket - 1) / r.dwBytesPerPacket;
  EXPECT_EQ(r.qwFrameInterval, packets * 1250);
  log = LogOf(cam.sim.Get());
  bool committed = false;
  for (const SimCameraLogEntry& e : log)
    committed |= e.nKind == SIMCAM_LOG_FORMAT7_COMMIT && e.nWidth == 640 && e.nHeight == 480 &&
                 e.nLeft == 80 && e.nTop == 60;
  EXPECT_TRUE(committed);

  // The pin streams the committed region.
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(cam.filter->EnumPins(pins.Put()), S_OK);
  IPin* p = nullptr;
  ASSERT_EQ(pins->Next(1, &p, nullptr), S_OK);
  ComPtr<IPin> pin = ComPtr<IPin>::Adopt(p);
  ComPtr<IAMStreamConfig> config;
  ASSERT_EQ(pin.As(IID_IAMStreamConfig, &config), S_OK);
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(config->GetFormat(&pmt), S_OK);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
  EXPECT_EQ(vih->bmiHeader.biWidth, 640);
  EXPECT_EQ(vih->bmiHeader.biHeight, 480);
  EXPECT_EQ(uint64_t(vih->AvgTimePerFrame), r.qwFrameInterval);
  DeleteMediaType(pmt);
}

// The capabilities in the driver's conventions, as the stream page reads them: a Format_7
// capability has MinCroppingSize = (colour coding, mode) and a cropping range, a fixed one
// its size everywhere; frame intervals bound the IIDC rates the mode offers.
TEST(SimcamDriver, StreamCapsFollowTheDriversConventions) {
  EnsureRegistered();
  CameraObject cam;
  ASSERT_TRUE(cam.Make());
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(cam.filter->EnumPins(pins.Put()), S_OK);
  IPin* p = nullptr;
  ASSERT_EQ(pins->Next(1, &p, nullptr), S_OK);
  ComPtr<IPin> pin = ComPtr<IPin>::Adopt(p);
  ComPtr<IAMStreamConfig> config;
  ASSERT_EQ(pin.As(IID_IAMStreamConfig, &config), S_OK);
  int count = 0, size = 0;
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(size, 128);
  EXPECT_EQ(count, 15);  // twelve fixed modes; Format_7 mode 0 in Y800 and Y160, mode 1 in Y422

  VIDEO_STREAM_CONFIG_CAPS caps;
  MediaType mt;
  int i = FindCaps(config.Get(), kSubtypeY800, 640, 480, false, &mt, &caps);
  ASSERT_GE(i, 0);
  EXPECT_EQ(caps.MinCroppingSize.cx, 640);
  EXPECT_EQ(caps.MaxCroppingSize.cx, 640);
  EXPECT_EQ(caps.MaxOutputSize.cy, 480);
  EXPECT_EQ(caps.MinFrameInterval, 166666);   // 60 frames/s
  EXPECT_EQ(caps.MaxFrameInterval, 5333333);  // 1.875 frames/s
  EXPECT_EQ(mt.Vih()->bmiHeader.biCompression, MAKEFOURCC('Y', '8', '0', '0'));
  EXPECT_EQ(mt.Vih()->bmiHeader.biWidth, 640);
  EXPECT_TRUE(IsRectEmpty(&mt.Vih()->rcSource));

  i = FindCaps(config.Get(), FourccSubtype("Y160"), 1600, 1200, true, &mt, &caps);
  ASSERT_GE(i, 0);
  EXPECT_EQ(caps.MinCroppingSize.cx, iidc::kCodingY160);
  EXPECT_EQ(caps.MinCroppingSize.cy, 0);  // mode 0
  EXPECT_EQ(caps.MaxCroppingSize.cx, 1600);
  EXPECT_EQ(caps.MaxOutputSize.cx, 1600);
  EXPECT_EQ(caps.MaxOutputSize.cy, 1200);
  EXPECT_EQ(caps.OutputGranularityX, 8);
  EXPECT_EQ(caps.OutputGranularityY, 2);
  EXPECT_LT(caps.MinFrameInterval, caps.MaxFrameInterval);
  EXPECT_FALSE(IsRectEmpty(&mt.Vih()->rcSource));

  AM_MEDIA_TYPE* pmt = nullptr;
  EXPECT_EQ(config->GetStreamCaps(count, &pmt, reinterpret_cast<BYTE*>(&caps)), S_FALSE);
  EXPECT_EQ(config->GetStreamCaps(-1, &pmt, reinterpret_cast<BYTE*>(&caps)), E_INVALIDARG);
  EXPECT_EQ(config->GetStreamCaps(0, nullptr, reinterpret_cast<BYTE*>(&caps)), E_POINTER);

  // More capabilities than a page lists.
  ComPtr<ISimCamera> sim;
  ASSERT_EQ(cam.filter.As(IID_ISimCamera, &sim), S_OK);
  ASSERT_EQ(sim->SelectProfile(L"many-modes"), S_OK);
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_GT(count, 30);

  // A live source: paused, it has nothing to cue.
  ASSERT_EQ(cam.filter->Pause(), S_OK);
  FILTER_STATE state;
  EXPECT_EQ(cam.filter->GetState(0, &state), VFW_S_CANT_CUE);
  EXPECT_EQ(state, State_Paused);
  EXPECT_EQ(sim->SelectProfile(L"1.31"), VFW_E_NOT_STOPPED);
  ASSERT_EQ(cam.filter->Stop(), S_OK);
}

// A smaller packet size committed through the Format_7 record stretches the frame interval of
// the stream as a 1394 bus would: one packet per 125 us cycle.
TEST(SimcamDriver, PacketSizeSetsTheStreamedFrameInterval) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY800, 640, 480, true, 0), S_OK);
  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
  Driver driver;
  ASSERT_EQ(c.camera.As(IID_IKsPropertySet, &driver.props), S_OK);
  for (uint32_t packet : {4096u, 2048u}) {
    SCOPED_TRACE(testing::Message() << packet << " bytes per packet");
    iidc::Format7Selector sel = {iidc::kCodingY800, 0};
    ASSERT_EQ(driver.Set(kPropsetRegisters, iidc::CAMREG_FORMAT7_SELECT, &sel), S_OK);
    iidc::Format7Record r = {};
    ASSERT_EQ(driver.Get(kPropsetRegisters, iidc::CAMREG_FORMAT7, &r), S_OK);
    ASSERT_EQ(r.dwImageSize, iidc::PackHalves(640, 480));
    r.dwBytesPerPacket = packet;
    ASSERT_EQ(driver.Set(kPropsetRegisters, iidc::CAMREG_FORMAT7_APPLY, &r), S_OK);
    const REFERENCE_TIME interval = (640 * 480 + packet - 1) / packet * 1250;
    AM_MEDIA_TYPE* pmt = nullptr;
    ASSERT_EQ(c.config->GetFormat(&pmt), S_OK);
    MediaType told = MediaType::From(*pmt);
    DeleteMediaType(pmt);
    EXPECT_EQ(told.Vih()->AvgTimePerFrame, interval) << "the pin tells another rate";
    std::vector<CapturedSample> got = c.RunFor(600);
    ASSERT_GE(got.size(), 3u);
    for (size_t i = 1; i < got.size(); ++i) {
      EXPECT_EQ(got[i].stop - got[i].start, interval) << i;
      EXPECT_EQ(got[i].length, 640 * 480) << i;
    }
  }
}

TEST(SimcamDriver, ProfileFromTheEnvironmentAndTheTestInterface) {
  EnsureRegistered();
  struct Case {
    const wchar_t* name;
    uint32_t channels;
  } cases[] = {{L"1.31", 3}, {L"1.30", 2}, {L"no-trigger", 0}, {L"many-modes", 15}};
  for (const Case& k : cases) {
    SetEnvironmentVariableW(SIMCAM_PROFILE_VARIABLE, k.name);
    CameraObject cam;
    ASSERT_TRUE(cam.Make()) << k.name;
    WCHAR name[16];
    ASSERT_EQ(cam.sim->GetProfileName(name, 16), S_OK);
    EXPECT_STREQ(name, k.name);
    uint32_t value = 0;
    cam.driver.Read(iidc::kRegBasicFunctionInquiry, &value);
    EXPECT_EQ(value & iidc::kMemoryChannelCountMask, k.channels) << k.name;
  }
  SetEnvironmentVariableW(SIMCAM_PROFILE_VARIABLE, L"1.99");
  ComPtr<IBaseFilter> none;
  EXPECT_EQ(CoCreateInstance(CLSID_SimCamera, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             none.PutVoid()),
            E_INVALIDARG);
  SetEnvironmentVariableW(SIMCAM_PROFILE_VARIABLE, nullptr);

  CameraObject cam;
  ASSERT_TRUE(cam.Make());
  EXPECT_EQ(cam.sim->SelectProfile(L"no-trigger"), S_OK);
  WCHAR name[4];
  ASSERT_EQ(cam.sim->GetProfileName(name, 4), S_OK);
  EXPECT_STREQ(name, L"no-");
  EXPECT_EQ(cam.sim->SelectProfile(L"nonsense"), E_INVALIDARG);
  // Not while connected.
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything)));
  EXPECT_EQ(c.sim->SelectProfile(L"1.30"), VFW_E_ALREADY_CONNECTED);
}

// In a trigger mode the camera exposes a frame per trigger only: the stream stays silent
// until one comes.
TEST(SimcamDriver, TriggersDeliverOneFrameEach) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
  Driver driver;
  ASSERT_EQ(c.camera.As(IID_IKsPropertySet, &driver.props), S_OK);
  // Software source, mode 0.
  ASSERT_EQ(driver.Write(iidc::kRegTriggerMode, 0x82E00000), S_OK);
  ASSERT_EQ(c.control->Run(), S_OK);
  Sleep(500);
  EXPECT_EQ(c.sink->SampleCount(), 0u);
  for (size_t n = 1; n <= 2; ++n) {
    ASSERT_EQ(driver.Write(iidc::kRegSoftwareTrigger, iidc::kSoftwareTriggerWord), S_OK);
    for (int i = 0; i < 100 && c.sink->SampleCount() < n; ++i) Sleep(10);
    Sleep(200);
    EXPECT_EQ(c.sink->SampleCount(), n);
  }
  // External source: an edge on the input, and none while the software source is chosen.
  EXPECT_EQ(c.sim->FireExternalTrigger(), S_FALSE);
  ASSERT_EQ(driver.Write(iidc::kRegTriggerMode, 0x82000000), S_OK);
  ASSERT_EQ(c.sim->FireExternalTrigger(), S_OK);
  for (int i = 0; i < 100 && c.sink->SampleCount() < 3; ++i) Sleep(10);
  Sleep(200);
  EXPECT_EQ(c.sink->SampleCount(), 3u);
  // Trigger off: free running again.
  ASSERT_EQ(driver.Write(iidc::kRegTriggerMode, 0x80000000), S_OK);
  Sleep(400);
  EXPECT_GT(c.sink->SampleCount(), 5u);
  FinishWithin(20000, "stopping the capture graph", [&] { c.control->Stop(); });
}

// ---- simcam -> tarvik -> sink ----

TEST(SimcamTarvik, BayerFramesThroughTheCodecAsAWholeGraph) {
  EnsureRegistered();
  ComPtr<IBaseFilter> codec;
  ASSERT_EQ(CreateTarvik(&codec), S_OK);
  ComPtr<IYuvCodecSettings> settings = SettingsOf(codec.Get());
  ASSERT_TRUE(settings);
  Settings s;
  s.bConvert = 1;
  s.nPattern = 2;  // the 1.31 camera's RG/GB mosaic
  s.nAlgorithm = 2;
  ASSERT_EQ(Apply(settings.Get(), s), S_OK);

  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_EQ(SetCameraFormat(c.config.Get(), kSubtypeY800, 640, 480, false, 333333), S_OK);
  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kRgb24), codec));
  const std::vector<CapturedSample> got = c.RunFor(800);
  ASSERT_GE(got.size(), 3u);
  for (const CapturedSample& x : got) EXPECT_EQ(x.length, 3 * 640 * 480);
  const CapturedSample& frame = got.back();
  ASSERT_EQ(frame.data.size(), size_t(3 * 640 * 480));
  // A colour picture: red, green and blue differ somewhere.
  bool colour = false;
  for (size_t i = 0; i + 2 < frame.data.size() && !colour; i += 3)
    colour = frame.data[i] != frame.data[i + 1] || frame.data[i + 1] != frame.data[i + 2];
  EXPECT_TRUE(colour);
  const std::string picture = Option("picture");
  if (!picture.empty()) {
    std::string error;
    EXPECT_TRUE(files::SavePicture(picture, files::PictureFormat::kPng, frame.data.data(), 3 * 640,
                                   640, 480, &error))
        << error;
  }
}

// A played Y444 recording of 10x4 with packed 30-byte rows: the camera's samples lay the rows
// 32 bytes apart, as the codec reads them (126 bytes, told by the media type), and the codec
// converts every row, the last one too.
TEST(SimcamTarvik, PlayedRowsOfNoMultipleOfFourBytesAreConvertedWhole) {
  EnsureRegistered();
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string name = std::string(folder) + "simcam-narrow-rows";
  recording::Format f;
  f.kind = tarvik::kY444;
  f.width = 10;
  f.height = 4;
  f.rowStride = 30;
  f.frameBytes = 120;
  f.frameRate = 15.0;
  std::string error;
  {
    auto writer = recording::Writer::Create(name, f, &error);
    ASSERT_TRUE(writer) << error;
    // Every pixel the same light grey (U, Y, V).
    std::vector<uint8_t> frame(120);
    for (size_t i = 0; i < frame.size(); i += 3) {
      frame[i] = 128;
      frame[i + 1] = 200;
      frame[i + 2] = 128;
    }
    ASSERT_TRUE(writer->Append(frame.data(), frame.size(), 0, &error)) << error;
    ASSERT_TRUE(writer->Finish(&error)) << error;
  }
  ComPtr<IBaseFilter> codec;
  ASSERT_EQ(CreateTarvik(&codec), S_OK);
  Capture c;
  ASSERT_TRUE(c.Make());
  const std::wstring path = std::wstring(name.begin(), name.end()) + L".json";
  ASSERT_EQ(c.sim->SelectRecording(path.c_str()), S_OK);
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(c.config->GetFormat(&pmt), S_OK);
  const MediaType told = MediaType::From(*pmt);
  DeleteMediaType(pmt);
  ASSERT_TRUE(told.Vih());
  EXPECT_EQ(told.Vih()->bmiHeader.biSizeImage, 126u);
  EXPECT_EQ(told.lSampleSize, 126u);

  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kRgb24), codec));
  const std::vector<CapturedSample> got = c.RunUntil(2, 10000);
  ASSERT_GE(got.size(), 1u);
  const std::vector<uint8_t>& out = got.back().data;
  ASSERT_EQ(out.size(), 32u * 4);
  EXPECT_GT(out[0], 150);
  for (size_t row = 1; row < 4; ++row)
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 30, out.begin() + long(row * 32)))
        << "row " << row;
  DeleteFileA((name + ".json").c_str());
  DeleteFileA((name + ".raw").c_str());
  DeleteFileA((name + ".idx").c_str());
}

// Started and stopped a hundred times through the codec, the camera's kind and size changed
// between runs (the camera reconnects the chain): every converted frame is one frame of the
// size in force, and the process's handles and memory stay bounded.
TEST(SimcamTarvik, StartsAndStopsAHundredTimesWithFormatChanges) {
  EnsureRegistered();
  ComPtr<IBaseFilter> codec;
  ASSERT_EQ(CreateTarvik(&codec), S_OK);
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kRgb24, 0, false), codec));
  struct Format {
    const GUID* subtype;
    LONG w, h;
    bool bFormat7;
  };
  const Format formats[] = {{&kSubtypeY800, 640, 480, false}, {&kSubtypeY422, 320, 240, false},
                            {&kSubtypeY800, 320, 240, true},  {&kSubtypeY800, 1024, 768, false},
                            {&kSubtypeY422, 640, 480, false}, {&kSubtypeY800, 160, 120, true}};
  const int runs = 100, warmUp = 6;
  Usage before;
  for (int run = 0; run < runs && !HasFatalFailure(); ++run) {
    const Format& f = formats[run % std::size(formats)];
    SCOPED_TRACE(testing::Message()
                 << "run " << run << ": " << f.w << "x" << f.h << (f.bFormat7 ? " Format_7" : ""));
    if (run == warmUp) before = Usage::Now();
    ASSERT_EQ(SetCameraFormat(c.config.Get(), *f.subtype, f.w, f.h, f.bFormat7, 0), S_OK);
    std::vector<CapturedSample> got = c.RunUntil(1, 10000);
    ASSERT_FALSE(got.empty());
    for (const CapturedSample& x : got) EXPECT_TRUE(OneFrame(x, f.w, f.h));
  }
  EXPECT_TRUE(StayedBounded(before, Usage::Now(), "simcam runs", runs - warmUp, 0));
}

}  // namespace
}  // namespace wt
