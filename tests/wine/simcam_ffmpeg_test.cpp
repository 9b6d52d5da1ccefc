// simcam.ax as ffmpeg's DirectShow input meets it, through the system's graph manager: ffmpeg
// walks the capabilities in their order and takes the first whose pixel format, size range and
// frame-interval range fit what was asked (-pixel_format, -video_size, -framerate), compared
// exactly, with the asked interval and size written into the capability's own type for
// SetFormat; when SetFormat refuses it goes on to the next. Its pixel formats are those ffmpeg
// 4.1 gives the FOURCCs: 'Y800' gray, 'Y422' yuyv422, 'Y411' uyyvyy411, RGB24 bgr24; 'Y444' and
// 'Y160' it does not know. The program runs with TARVIK_TRACE=1, so the camera's refusals show.
// Also here: a one push in the camera's dialog before the graph runs, kept by a save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_output.h"
#include "iidc_registers.h"
#include "simcam_util.h"

namespace wt {
namespace {

// What an ffmpeg command line asks of the device.
struct Ask {
  const char* pixelFormat = nullptr;  // ffmpeg's name; null: any
  LONG width = 0, height = 0;         // 0: any
  int rateNum = 0, rateDen = 1;       // 0: no -framerate
};

// ffmpeg 4.1's pixel format of a capability's type; "" for one it cannot read.
std::string PixelFormatOf(const BITMAPINFOHEADER& bmi) {
  if (bmi.biCompression == BI_RGB) return bmi.biBitCount == 24 ? "bgr24" : "";
  if (bmi.biCompression == MAKEFOURCC('Y', '8', '0', '0')) return "gray";
  if (bmi.biCompression == MAKEFOURCC('Y', '4', '2', '2')) return "yuyv422";
  if (bmi.biCompression == MAKEFOURCC('Y', '4', '1', '1')) return "uyyvyy411";
  return "";
}

struct Picked {
  int index = -1;  // the capability whose SetFormat succeeded; -1: none ("Could not set video
                   // options")
  std::string pixelFormat;
  bool bFormat7 = false;
  std::vector<int> refused;  // capabilities that fitted but whose SetFormat failed
};

// ffmpeg's walk over the capabilities.
Picked PickAsFfmpeg(IAMStreamConfig* config, const Ask& ask) {
  Picked picked;
  int count = 0, size = 0;
  if (FAILED(config->GetNumberOfCapabilities(&count, &size))) return picked;
  for (int i = 0; i < count; ++i) {
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    AM_MEDIA_TYPE* pmt = nullptr;
    if (config->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)) != S_OK) continue;
    MediaType mt = MediaType::From(*pmt);
    DeleteMediaType(pmt);
    VIDEOINFOHEADER* vih = mt.Vih();
    if (!vih) continue;
    const std::string format = PixelFormatOf(vih->bmiHeader);
    if (ask.pixelFormat && format != ask.pixelFormat) continue;
    if (ask.rateNum) {
      const LONGLONG interval = LONGLONG(ask.rateDen) * 10000000 / ask.rateNum;
      if (interval > caps.MaxFrameInterval || interval < caps.MinFrameInterval) continue;
      vih->AvgTimePerFrame = interval;
    }
    if (ask.width && ask.height) {
      if (ask.width > caps.MaxOutputSize.cx || ask.width < caps.MinOutputSize.cx ||
          ask.height > caps.MaxOutputSize.cy || ask.height < caps.MinOutputSize.cy)
        continue;
      vih->bmiHeader.biWidth = ask.width;
      vih->bmiHeader.biHeight = ask.height;
    }
    AM_MEDIA_TYPE view = mt.View();
    if (config->SetFormat(&view) != S_OK) {
      picked.refused.push_back(i);
      continue;
    }
    picked.index = i;
    picked.pixelFormat = format;
    picked.bFormat7 = caps.MinCroppingSize.cx != caps.MaxCroppingSize.cx;
    return picked;
  }
  return picked;
}

struct Case {
  const char* line;  // the ffmpeg options it stands for
  const wchar_t* profile;
  Ask ask;
  // What streams: ffmpeg's pixel format, size, Format_7 or not, the interval.
  const char* pixelFormat;
  LONG width, height;
  bool bFormat7;
  REFERENCE_TIME interval;
};

// The lines of the README and those of the reports about the camera. Before its capabilities
// were ordered the first lines picked Y444 160x120 (which ffmpeg cannot read), Y411 and Y422;
// before a Format_7 capability ranged over its sizes 1000x500 at 30 was refused and a region
// without -framerate streamed at the whole sensor's rate; before the 1.30 camera announced its
// rates' own intervals its 30 and 60 were refused.
const Case kCases[] = {
    {"-framerate 30", L"1.31", {nullptr, 0, 0, 30}, "gray", 640, 480, false, 333333},
    {"-framerate 15", L"1.31", {nullptr, 0, 0, 15}, "gray", 640, 480, false, 666666},
    {"-video_size 640x480", L"1.31", {nullptr, 640, 480}, "gray", 640, 480, false, 333333},
    {"-video_size 320x240", L"1.31", {nullptr, 320, 240}, "gray", 320, 240, false, 166666},
    {"-pixel_format yuyv422 -video_size 640x480 -framerate 30",
     L"1.31",
     {"yuyv422", 640, 480, 30},
     "yuyv422",
     640,
     480,
     false,
     333333},
    // Above the fixed mode's 30: a 640x480 region of the 800x600 Y422 sensor.
    {"-pixel_format yuyv422 -video_size 640x480 -framerate 32",
     L"1.31",
     {"yuyv422", 640, 480, 32},
     "yuyv422",
     640,
     480,
     true,
     312500},
    {"-video_size 1000x500 -framerate 30",
     L"1.31",
     {nullptr, 1000, 500, 30},
     "gray",
     1000,
     500,
     true,
     332500},
    {"-video_size 1000x500 -framerate 60",
     L"1.31",
     {nullptr, 1000, 500, 60},
     "gray",
     1000,
     500,
     true,
     166250},
    // 500000 bytes in 123 packets of 4096.
    {"-video_size 1000x500", L"1.31", {nullptr, 1000, 500}, "gray", 1000, 500, true, 153750},
    {"-pixel_format bgr24 -framerate 15",
     L"1.31",
     {"bgr24", 0, 0, 15},
     "bgr24",
     640,
     480,
     false,
     666666},
    {"-framerate 30 (1.30)", L"1.30", {nullptr, 0, 0, 30}, "yuyv422", 640, 480, false, 333334},
    {"-pixel_format gray -framerate 60 (1.30)",
     L"1.30",
     {"gray", 0, 0, 60},
     "gray",
     640,
     480,
     false,
     166667},
};

void ExpectStreams(const Case& k) {
  SCOPED_TRACE(k.line);
  Capture c;
  ASSERT_TRUE(c.Make());
  ASSERT_EQ(c.sim->SelectProfile(k.profile), S_OK);
  const Picked picked = PickAsFfmpeg(c.config.Get(), k.ask);
  ASSERT_GE(picked.index, 0) << "Could not set video options";
  EXPECT_EQ(picked.pixelFormat, k.pixelFormat);
  EXPECT_EQ(picked.bFormat7, k.bFormat7);
  ASSERT_TRUE(c.ConnectDirect(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
  const MediaType connected = PinType(c.sink->Pin());
  ASSERT_TRUE(connected.Vih());
  EXPECT_EQ(connected.Vih()->bmiHeader.biWidth, k.width);
  EXPECT_EQ(connected.Vih()->bmiHeader.biHeight, k.height);
  EXPECT_EQ(connected.Vih()->AvgTimePerFrame, k.interval);
  const std::vector<CapturedSample> got = c.RunUntil(3, 10000);
  ASSERT_GE(got.size(), 2u);
  for (const CapturedSample& s : got) EXPECT_EQ(s.stop - s.start, k.interval);
}

TEST(FfmpegPicks, TheFormatItAsksForStreams) {
  EnsureRegistered();
  for (const Case& k : kCases) ExpectStreams(k);
}

// Every capability is still offered, whatever the order.
TEST(FfmpegPicks, EveryKindIsStillOffered) {
  EnsureRegistered();
  Capture c;
  ASSERT_TRUE(c.Make());
  for (const char* format : {"gray", "yuyv422", "uyyvyy411", "bgr24"}) {
    SCOPED_TRACE(format);
    Ask ask;
    ask.pixelFormat = format;
    EXPECT_GE(PickAsFfmpeg(c.config.Get(), ask).index, 0);
  }
  int count = 0, size = 0;
  ASSERT_EQ(c.config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 15);
}

// A size or a rate the camera refuses leaves a line in the trace saying why; ffmpeg says only
// "Could not set video options".
TEST(FfmpegPicks, EachRefusalIsTracedWithItsReason) {
  EnsureRegistered();
  struct Refused {
    Ask ask;
    const char* reason;
  } cases[] = {
      {{nullptr, 1001, 500}, "Y800 1001x500 is no region of Format_7 mode 0"},
      {{"gray", 1600, 1200, 30}, "the bus carries Y800 1600x1200 at 17.06 frames/s at most"},
  };
  for (const Refused& r : cases) {
    SCOPED_TRACE(r.reason);
    Capture c;
    ASSERT_TRUE(c.Make());
    DebugOutput output;
    const Picked picked = PickAsFfmpeg(c.config.Get(), r.ask);
    EXPECT_EQ(picked.index, -1);
    ASSERT_FALSE(picked.refused.empty());
    const std::vector<std::string> lines = output.LinesWith("SetFormat refused");
    ASSERT_EQ(lines.size(), picked.refused.size());
    EXPECT_NE(lines[0].find(r.reason), std::string::npos) << lines[0];
  }
  Capture c;
  ASSERT_TRUE(c.Make());
  DebugOutput output;
  int count = 0, size = 0;
  ASSERT_EQ(c.config->GetNumberOfCapabilities(&count, &size), S_OK);
  VIDEO_STREAM_CONFIG_CAPS caps = {};
  AM_MEDIA_TYPE* pmt = nullptr;
  EXPECT_EQ(c.config->GetStreamCaps(count, &pmt, reinterpret_cast<BYTE*>(&caps)), S_FALSE);
  EXPECT_EQ(c.config->GetStreamCaps(-1, &pmt, reinterpret_cast<BYTE*>(&caps)), E_INVALIDARG);
  const std::vector<std::string> lines = output.LinesWith("GetStreamCaps(");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("the camera has 15 capabilities"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("a negative index"), std::string::npos) << lines[1];
}

// ffmpeg shows the device dialog before its graph runs: "One Push" there, through the driver's
// feature set, gives the balanced values at once, and -video_device_save in the same run keeps
// them.
TEST(FfmpegDialog, OnePushBeforeTheGraphRunsBalancesAndASaveKeepsIt) {
  EnsureRegistered();
  CameraObject cam;
  ASSERT_TRUE(cam.Make());
  iidc::CameraFeatureRecord wb = {};
  ASSERT_EQ(cam.driver.Get(kPropsetFeatures, iidc::kFeatureWhiteBalance, &wb), S_OK);
  ASSERT_EQ(wb.nValue, int32_t(iidc::PackHalves(512, 512)));
  wb.dwFlags = (wb.dwFlags & ~iidc::FEATURE_FLAG_AUTO) | iidc::FEATURE_FLAG_ONE_PUSH;
  ASSERT_EQ(cam.driver.Set(kPropsetFeatures, iidc::kFeatureWhiteBalance, &wb), S_OK);
  Sleep(200);  // as the page waits
  ASSERT_EQ(cam.driver.Get(kPropsetFeatures, iidc::kFeatureWhiteBalance, &wb), S_OK);
  const int32_t balanced = wb.nValue;
  EXPECT_NE(balanced & 0xFFFF, 512) << "red";
  EXPECT_NE(uint32_t(balanced) >> 16, 512u) << "blue";

  ComPtr<IPersistStream> persist;
  ASSERT_EQ(cam.filter.As(IID_IPersistStream, &persist), S_OK);
  ComPtr<IStream> file;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, file.Put()), S_OK);
  ASSERT_EQ(OleSaveToStream(persist.Get(), file.Get()), S_OK);
  ComPtr<IBaseFilter> loaded;
  Driver back;
  ASSERT_TRUE(LoadSaved(file.Get(), &loaded, &back));
  ASSERT_EQ(back.Get(kPropsetFeatures, iidc::kFeatureWhiteBalance, &wb), S_OK);
  EXPECT_EQ(wb.nValue, balanced);
}

}  // namespace
}  // namespace wt
