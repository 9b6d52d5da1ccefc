// Stream capabilities, format changes and Format_7 of the simulated camera, with the frame
// intervals and bit rates a 1394 bus gives (8000 packets a second).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>

#include "sim_camera.h"

namespace {

using iidc::Format7Record;
using simcam::FormatRequest;
using simcam::LogEntry;
using simcam::ProfileId;
using simcam::SimCamera;
using simcam::SimResult;
using simcam::StreamCapability;
using simcam::StreamFormat;

constexpr tarvik::InputKind kY422 = tarvik::InputKind(1), kY444 = tarvik::InputKind(2),
                            kY800 = tarvik::InputKind(3), kY160 = tarvik::InputKind(4),
                            kRGB24 = tarvik::InputKind(5);

uint32_t Read(SimCamera& cam, uint32_t address) {
  uint32_t v = 0;
  EXPECT_EQ(cam.ReadRegister(address, &v), SimResult::kOk) << std::hex << address;
  return v;
}

std::optional<StreamCapability> FindCap(const std::vector<StreamCapability>& caps, int kind, int w,
                                        int h, bool format7) {
  for (const StreamCapability& c : caps)
    if (c.format.nKind == kind && c.nMaxOutputCx == w && c.nMaxOutputCy == h &&
        c.bFormat7 == format7)
      return c;
  return std::nullopt;
}

Format7Record Region(uint32_t left, uint32_t top, uint32_t w, uint32_t h, uint32_t packet) {
  Format7Record r{};
  r.dwImageSize = w << 16 | h;
  r.dwLeft = left;
  r.dwTop = top;
  r.dwWidth = w;
  r.dwHeight = h;
  r.dwBytesPerPacket = packet;
  return r;
}

TEST(SimFormats, CapabilitiesFollowTheDriversConventions) {
  SimCamera cam(ProfileId::kIidc131);
  const auto caps = cam.Capabilities();
  ASSERT_EQ(caps.size(), 15u);  // 12 fixed modes, Format_7 mode 0 in two codings, mode 1
  for (const StreamCapability& c : caps) {
    if (c.bFormat7) {
      EXPECT_NE(c.nMinCroppingCx, c.nMaxCroppingCx);
    } else {
      EXPECT_EQ(c.nMinCroppingCx, c.nMaxCroppingCx);
      EXPECT_EQ(c.format.nWidth, c.nMaxOutputCx);  // the width tells the IIDC mode
    }
    EXPECT_LE(c.llMinFrameInterval, c.llMaxFrameInterval);
    EXPECT_GT(c.format.dwFrameBytes, 0u);
  }
  // 640x480 Y422: 1.875 to 30 frames/s.
  const auto y422 = FindCap(caps, kY422, 640, 480, false);
  ASSERT_TRUE(y422.has_value());
  EXPECT_EQ(y422->llMinFrameInterval, 333333);
  EXPECT_EQ(y422->llMaxFrameInterval, 5333333);
  // Format_7 mode 0, Y160 (coding 5): the selector in MinCroppingSize, the maximum as output.
  const auto f7 = FindCap(caps, kY160, 1600, 1200, true);
  ASSERT_TRUE(f7.has_value());
  EXPECT_EQ(f7->nMinCroppingCx, 5);
  EXPECT_EQ(f7->nMinCroppingCy, 0);
  EXPECT_EQ(f7->nMaxCroppingCx, 1600);
  EXPECT_EQ(f7->nMaxCroppingCy, 1200);
  EXPECT_EQ(f7->nOutputGranularityX, 8);
  EXPECT_EQ(f7->nOutputGranularityY, 2);
  // The vendor's 320x240 Y800 mode is offered beside the IIDC ones.
  EXPECT_TRUE(FindCap(caps, kY800, 320, 240, false).has_value());
}

TEST(SimFormats, ProfilesDifferInWhatTheyList) {
  SimCamera many(ProfileId::kManyModes);
  const auto caps = many.Capabilities();
  EXPECT_GT(caps.size(), 30u);
  std::set<std::pair<int, std::pair<int, int>>> seen;  // no capability twice
  for (const StreamCapability& c : caps)
    EXPECT_TRUE(
        seen.insert({c.bFormat7 * 100 + c.format.nKind, {c.nMinCroppingCx, c.nMinCroppingCy}})
            .second);
  // The 1.30 camera's driver rounds the interval it streams up (30 frames/s is 333334), yet
  // announces the rates' intervals truncated.
  SimCamera v130(ProfileId::kIidc130);
  const auto y422 = FindCap(v130.Capabilities(), kY422, 640, 480, false);
  ASSERT_TRUE(y422.has_value());
  EXPECT_EQ(y422->llMinFrameInterval, 333333);
  EXPECT_EQ(y422->llMaxFrameInterval, 5333333);
}

std::string Label(const StreamCapability& c) {
  return std::string(c.bFormat7 ? "F7 " : "") + tarvik::KindName(c.format.nKind) + " " +
         std::to_string(c.nMaxOutputCx) + "x" + std::to_string(c.nMaxOutputCy);
}

std::vector<std::string> Labels(const std::vector<StreamCapability>& caps) {
  std::vector<std::string> labels;
  for (const StreamCapability& c : caps) labels.push_back(Label(c));
  return labels;
}

// A program that takes the first capability fitting its request (ffmpeg) gets the format the
// camera streams, then kinds it reads (mono, 4:2:2, RGB24) before those it cannot.
TEST(SimFormats, ListedWithThePresentFormatFirstThenByKind) {
  using Texts = std::vector<std::string>;
  const std::pair<ProfileId, Texts> cases[] = {
      {ProfileId::kIidc131,
       {"Y800 640x480", "Y800 320x240", "Y800 800x600", "Y800 1024x768", "Y800 1600x1200",
        "F7 Y800 1600x1200", "Y422 320x240", "Y422 640x480", "F7 Y422 800x600", "RGB24 640x480",
        "Y411 640x480", "Y160 640x480", "Y160 320x240", "F7 Y160 1600x1200", "Y444 160x120"}},
      // It streams Y422 640x480 from the start.
      {ProfileId::kIidc130,
       {"Y422 640x480", "Y800 640x480", "Y800 800x600", "F7 Y800 1024x768", "Y444 160x120"}},
      {ProfileId::kNoTrigger,
       {"Y800 640x480", "F7 Y800 1280x960", "Y422 640x480", "F7 Y422 1280x960"}},
  };
  for (const auto& [id, expected] : cases) {
    SimCamera cam(id);
    EXPECT_EQ(Labels(cam.Capabilities()), expected) << cam.Profile().name;
  }
}

// Indexes a program has read stay valid while it sets formats; settings loaded into a camera
// put their format first (ffmpeg loads them into a new filter, then reads the capabilities).
TEST(SimFormats, TheOrderHoldsWhileFormatsAreSetAndFollowsLoadedSettings) {
  SimCamera cam(ProfileId::kIidc131);
  const std::vector<std::string> before = Labels(cam.Capabilities());
  ASSERT_EQ(cam.SetFormat({kY422, 320, 240, 0}, false), SimResult::kOk);
  EXPECT_EQ(Labels(cam.Capabilities()), before);
  ASSERT_EQ(cam.SetFormat({kY800, 1000, 500, 333333}, true), SimResult::kOk);
  EXPECT_EQ(Labels(cam.Capabilities()), before);
  const std::vector<uint8_t> saved = cam.SaveSettings();

  SimCamera loaded(ProfileId::kIidc131);
  ASSERT_EQ(loaded.LoadSettings(saved.data(), saved.size()), simcam::SettingsProblem::kNone);
  const auto caps = loaded.Capabilities();
  ASSERT_EQ(caps.size(), before.size());
  EXPECT_EQ(Label(caps[0]), "F7 Y800 1600x1200");
  EXPECT_EQ(caps[0].format.nWidth, 1000);
  EXPECT_EQ(caps[0].format.nHeight, 500);
  EXPECT_EQ(Label(caps[1]), "Y800 640x480");
}

// What ffmpeg checks a -framerate against: 10^7 / rate, truncated, must lie within the range,
// and SetFormat then streams that rate, whichever way the driver rounds.
TEST(SimFormats, EveryOfferedRateIsInsideTheAnnouncedRange) {
  for (ProfileId id :
       {ProfileId::kIidc131, ProfileId::kIidc130, ProfileId::kNoTrigger, ProfileId::kManyModes}) {
    SimCamera cam(id);
    for (const simcam::FixedMode& m : cam.Profile().fixedModes) {
      const auto cap = FindCap(cam.Capabilities(), m.nKind, m.nWidth, m.nHeight, false);
      ASSERT_TRUE(cap.has_value());
      for (int32_t r = 0; r < 8; ++r) {
        if (!(m.dwRateMask >> r & 1)) continue;
        SCOPED_TRACE(cam.Profile().name + " " + Label(*cap) + " rate " + std::to_string(r));
        const int64_t asked = 80000000 / (int64_t(15) << r);
        EXPECT_GE(asked, cap->llMinFrameInterval);
        EXPECT_LE(asked, cap->llMaxFrameInterval);
        ASSERT_EQ(cam.SetFormat({m.nKind, m.nWidth, m.nHeight, asked}, false), SimResult::kOk);
        EXPECT_EQ(cam.CurrentFormat().nRate, r);
      }
    }
  }
}

TEST(SimFormats, ProfilesAreChosenByName) {
  const std::pair<const char*, ProfileId> names[] = {{"1.31", ProfileId::kIidc131},
                                                     {"1.30", ProfileId::kIidc130},
                                                     {"no-trigger", ProfileId::kNoTrigger},
                                                     {"many-modes", ProfileId::kManyModes}};
  for (const auto& [name, expected] : names) {
    ProfileId id = ProfileId::kManyModes;
    ASSERT_TRUE(simcam::ProfileFromName(name, &id)) << name;
    EXPECT_EQ(id, expected) << name;
  }
  ProfileId id = ProfileId::kIidc130;
  EXPECT_FALSE(simcam::ProfileFromName("1.32", &id));
  EXPECT_FALSE(simcam::ProfileFromName("", &id));
  EXPECT_EQ(id, ProfileId::kIidc130);
}

TEST(SimFormats, SetFormatPicksModeAndRate) {
  SimCamera cam(ProfileId::kIidc131);
  // What the stream page's rate list asks for 15.000 frames/s: 10^7 / 15.0, truncated.
  ASSERT_EQ(cam.SetFormat({kY422, 640, 480, 666666}, false), SimResult::kOk);
  StreamFormat f = cam.CurrentFormat();
  EXPECT_EQ(f.nKind, kY422);
  EXPECT_EQ(f.llFrameInterval, 666666);
  EXPECT_EQ(f.dwFrameBytes, 614400u);
  EXPECT_EQ(Read(cam, 0xF0F00600), 0x60000000u);
  EXPECT_EQ(Read(cam, 0xF0F00604), 0x60000000u);
  EXPECT_EQ(Read(cam, 0xF0F00608), 0x00000000u);
  // 1.875 frames/s; no interval keeps the rate.
  ASSERT_EQ(cam.SetFormat({kY422, 640, 480, 5333333}, false), SimResult::kOk);
  ASSERT_EQ(cam.SetFormat({kY422, 640, 480, 0}, false), SimResult::kOk);
  EXPECT_EQ(cam.CurrentFormat().llFrameInterval, 5333333);
  EXPECT_EQ(Read(cam, 0xF0F00600), 0x00000000u);
  // The vendor mode word of 320x240 Y800, and a mode of format 1.
  ASSERT_EQ(cam.SetFormat({kY800, 320, 240, 333333}, false), SimResult::kOk);
  EXPECT_EQ(Read(cam, 0xF0F00604), 0x10000000u);
  ASSERT_EQ(cam.SetFormat({kY800, 1024, 768, 0}, false), SimResult::kOk);
  EXPECT_EQ(Read(cam, 0xF0F00604), 0xA0000000u);
  EXPECT_EQ(Read(cam, 0xF0F00608), 0x20000000u);

  const StreamFormat before = cam.CurrentFormat();
  const FormatRequest refused[] = {
      {kY422, 640, 480, 6000000},  // slower than 1.875 frames/s
      {kY422, 640, 480, 166666},   // 60 frames/s is more than the bus carries
      {kY444, 640, 480, 0},        // no such mode, and no Format_7 mode for Y444
      {kY800, 1608, 1200, 0},      // wider than Format_7's maximum
      {kY800, 644, 480, 0},        // not on Format_7's units
      {tarvik::kInputNone, 640, 480, 0},
  };
  for (const FormatRequest& q : refused) {
    EXPECT_EQ(cam.SetFormat(q, false), SimResult::kRejected)
        << q.nWidth << " " << q.llFrameInterval;
    EXPECT_EQ(cam.CurrentFormat(), before);
  }
}

// A fixed mode advertises a range of intervals and streams its nearest IIDC rate in frames per
// second: 11.25 frames/s lies halfway between 7.5 and 15 (an interval of 888888.9, never a
// whole one), so an interval of 888889 is 7.5 and 888888 is 15.
TEST(SimFormats, RatesBetweenTheStepsTakeTheNearest) {
  struct Case {
    int64_t asked;
    int32_t rate;  // -1: refused
  } cases[] = {
      {400000, 4},                  // 25 frames/s: 30
      {1000000, 2},                 // 10 frames/s: 7.5
      {888889, 2},  {888888, 3},    // either side of halfway between 7.5 and 15
      {2000000, 1},                 // 5 frames/s: 3.75
      {333333, 4},  {666666, 3},    // the steps themselves
      {330000, 4},  {329999, -1},   // up to 1 % faster than the fastest
      {5386666, 0}, {5390000, -1},  // up to 1 % slower than the slowest
      {0, -1},      {-5, -1},
  };
  const uint32_t upTo30 = 0x1F;  // rates 0 (1.875) to 4 (30)
  for (const Case& c : cases)
    EXPECT_EQ(simcam::NearestRate(upTo30, c.asked, false), c.rate) << c.asked;
  EXPECT_EQ(simcam::NearestRate(0, 333333, false), -1);
  // Rates with a gap: 1.875 and 7.5 only; 3 frames/s is nearer 1.875.
  EXPECT_EQ(simcam::NearestRate(0x5, 3333333, false), 0);
  EXPECT_EQ(simcam::NearestRate(0x5, 2000000, false), 2);

  // The camera streams the rate it took and says so.
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(cam.SetFormat({kY422, 640, 480, 400000}, false), SimResult::kOk);
  EXPECT_EQ(cam.CurrentFormat().llFrameInterval, 333333);
  EXPECT_EQ(Read(cam, 0xF0F00600), 0x80000000u);  // rate number 4
  ASSERT_EQ(cam.SetFormat({kY800, 640, 480, 1000000}, false), SimResult::kOk);
  EXPECT_EQ(cam.CurrentFormat().llFrameInterval, 1333333);
  EXPECT_EQ(cam.CurrentFormat().nIidcFormat, 0) << "a fixed mode, not a Format_7 region";
  // A driver that rounds intervals up: 30 frames/s is 333334, and 333333 still asks for it.
  SimCamera v130(ProfileId::kIidc130);
  ASSERT_EQ(v130.SetFormat({kY422, 640, 480, 333333}, false), SimResult::kOk);
  EXPECT_EQ(v130.CurrentFormat().llFrameInterval, 333334);
}

TEST(SimFormats, FormatChangesAreLogged) {
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(cam.SetFormat({kY422, 320, 240, 0}, false), SimResult::kOk);
  ASSERT_EQ(cam.SetFormat({kY422, 320, 240, 0}, false), SimResult::kOk);  // no change
  cam.WriteRegister(0xF0F00604, 0xA0000000);                              // Y800 640x480
  std::vector<LogEntry> changes;
  for (const LogEntry& e : cam.Log())
    if (e.kind == LogEntry::kFormatChange) changes.push_back(e);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].format.nWidth, 320);
  EXPECT_EQ(changes[1].ToString(), "format Y800 640x480 interval 166666");  // rate 5 kept
}

TEST(SimFormat7, BlocksTellMaximumAndCoding) {
  SimCamera cam(ProfileId::kIidc131);
  for (uint32_t mode : {0u, 1u}) {
    const uint32_t block = 0xF0000000 + 4 * Read(cam, 0xF0F002E0 + 4 * mode);
    EXPECT_EQ(Read(cam, block + 0), mode == 0 ? 0x064004B0u : 0x03200258u);  // 1600x1200, 800x600
    EXPECT_EQ(Read(cam, block + 0x10) >> 24, mode == 0 ? 0u : 2u);           // Y800, Y422
  }
}

TEST(SimFormat7, RecordFollowsGeometryAndPacketSize) {
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(cam.SelectFormat7Mode(0, 0), SimResult::kOk);
  Format7Record r{};
  ASSERT_EQ(cam.ReadFormat7(&r), SimResult::kOk);
  EXPECT_EQ(r.dwMaxImageSize, 0x064004B0u);
  EXPECT_EQ(r.dwUnitSize, 0x00080002u);
  EXPECT_EQ(r.dwImageSize, 0x064004B0u);
  EXPECT_EQ(r.dwPacketParameters, 0x00081000u);  // unit 8, at most 4096
  EXPECT_EQ(r.dwBytesPerPacket, 4096u);
  // 1600x1200 Y800 = 1920000 bytes in 469 packets of 4096.
  EXPECT_EQ(r.qwFrameInterval, 469u * 1250);
  EXPECT_EQ(r.dwBitRate, 262004264u);

  // 640x480 at (8, 2), packets of 2048: 150 packets, 18.75 ms.
  ASSERT_EQ(cam.WriteFormat7(Region(8, 2, 640, 480, 2048)), SimResult::kOk);
  ASSERT_EQ(cam.ReadFormat7(&r), SimResult::kOk);
  EXPECT_EQ(r.dwImageSize, 0x028001E0u);
  EXPECT_EQ(r.dwLeft, 8u);
  EXPECT_EQ(r.dwTop, 2u);
  EXPECT_EQ(r.dwBytesPerPacket, 2048u);
  EXPECT_EQ(r.qwFrameInterval, 187500u);
  EXPECT_EQ(r.dwBitRate, 131072000u);
  // Not streamed yet, and the mode's capability still shows the old region.
  EXPECT_EQ(cam.CurrentFormat().nWidth, 640);
  EXPECT_EQ(cam.CurrentFormat().nIidcFormat, 0);

  // A region smaller than a packet: the largest packet is the frame, raised to the unit.
  ASSERT_EQ(cam.WriteFormat7(Region(0, 0, 16, 2, 4096)), SimResult::kOk);  // 32 bytes
  ASSERT_EQ(cam.ReadFormat7(&r), SimResult::kOk);
  EXPECT_EQ(r.dwPacketParameters, 0x00080020u);
  EXPECT_EQ(r.dwBytesPerPacket, 32u);  // what was asked did not fit
  EXPECT_EQ(r.qwFrameInterval, 1250u);
  // Y160 doubles the bytes: selecting the coding changes the bounds.
  ASSERT_EQ(cam.SelectFormat7Mode(5, 0), SimResult::kOk);
  ASSERT_EQ(cam.ReadFormat7(&r), SimResult::kOk);
  EXPECT_EQ(r.dwPacketParameters, 0x00080040u);

  EXPECT_EQ(cam.SelectFormat7Mode(2, 0), SimResult::kRejected);  // mode 0 has no Y422
  EXPECT_EQ(cam.SelectFormat7Mode(0, 3), SimResult::kRejected);  // no mode 3
}

TEST(SimFormat7, CommitChangesTheStream) {
  SimCamera cam(ProfileId::kIidc131);
  // Stream Format_7 mode 0 first, through the format registers.
  cam.WriteRegister(0xF0F00604, 0x00000000);
  cam.WriteRegister(0xF0F00608, 0xE0000000);
  ASSERT_EQ(cam.CurrentFormat().nIidcFormat, 7);
  ASSERT_EQ(cam.CurrentFormat().nWidth, 1600);
  ASSERT_EQ(cam.SelectFormat7Mode(0, 0), SimResult::kOk);
  ASSERT_EQ(cam.WriteFormat7(Region(16, 8, 640, 480, 4096)), SimResult::kOk);
  // The commit's packet size counts: the one written first is replaced.
  ASSERT_EQ(cam.CommitFormat7(Region(16, 8, 640, 480, 2048)), SimResult::kOk);
  StreamFormat f = cam.CurrentFormat();
  EXPECT_EQ(f.nWidth, 640);
  EXPECT_EQ(f.nHeight, 480);
  EXPECT_EQ(f.nLeft, 16);
  EXPECT_EQ(f.nTop, 8);
  EXPECT_EQ(f.nBytesPerPacket, 2048);
  EXPECT_EQ(f.llFrameInterval, 187500);
  EXPECT_EQ(f.dwBitRate, 131072000u);
  EXPECT_EQ(f.dwFrameBytes, 307200u);
  // The capability shows the committed region.
  const auto cap = FindCap(cam.Capabilities(), kY800, 1600, 1200, true);
  ASSERT_TRUE(cap.has_value());
  EXPECT_EQ(cap->format.nWidth, 640);
  EXPECT_EQ(cap->format.nBytesPerPacket, 2048);
  EXPECT_EQ(cap->format.dwBitRate, 131072000u);
  EXPECT_EQ(cap->format.llFrameInterval, 0) << "the packet size sets the rate";
  auto log = cam.Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].kind, LogEntry::kFormat7Commit);
  EXPECT_EQ(log.back().kind, LogEntry::kFormatChange);
}

TEST(SimFormat7, GeometryItCannotStreamIsRefusedAndTheLastGoodKept) {
  SimCamera cam(ProfileId::kIidc131);
  cam.WriteRegister(0xF0F00604, 0x00000000);
  cam.WriteRegister(0xF0F00608, 0xE0000000);
  ASSERT_EQ(cam.SelectFormat7Mode(0, 0), SimResult::kOk);
  ASSERT_EQ(cam.WriteFormat7(Region(0, 0, 800, 600, 4096)), SimResult::kOk);
  ASSERT_EQ(cam.CommitFormat7(Region(0, 0, 800, 600, 4096)), SimResult::kOk);
  const StreamFormat good = cam.CurrentFormat();
  struct Case {
    Format7Record region;
    bool sizeStreamable;  // only the position is wrong
  } refused[] = {
      {Region(0, 0, 641, 480, 4096), false},    // width off the unit of 8
      {Region(0, 0, 640, 481, 4096), false},    // height off the unit of 2
      {Region(0, 0, 1608, 1200, 4096), false},  // wider than the maximum
      {Region(0, 0, 0, 480, 4096), false},      // empty
      {Region(4, 0, 640, 480, 4096), true},     // left off the unit
      {Region(968, 0, 640, 480, 4096), true},   // right edge past 1600
  };
  for (const Case& c : refused) {
    const Format7Record& bad = c.region;
    EXPECT_EQ(cam.WriteFormat7(bad), SimResult::kRejected) << std::hex << bad.dwImageSize;
    Format7Record r{};
    ASSERT_EQ(cam.ReadFormat7(&r), SimResult::kOk);
    EXPECT_EQ(r.dwImageSize, 800u << 16 | 600);
    EXPECT_EQ(r.dwLeft, 0u);
    // What the stream page does next: commit with the reported largest packet, which keeps
    // the last good region streaming.
    EXPECT_EQ(cam.CommitFormat7(r), SimResult::kOk);
    EXPECT_EQ(cam.CurrentFormat(), good);
    if (!c.sizeStreamable) {
      // Then it asks for its own size, which the camera refuses.
      EXPECT_EQ(cam.SetFormat({kY800, int32_t(bad.dwWidth), int32_t(bad.dwHeight),
                               int64_t(r.qwFrameInterval)},
                              true),
                SimResult::kRejected);
      EXPECT_EQ(cam.CurrentFormat(), good);
    }
  }
  // Packet sizes off the unit or above the largest are refused at commit.
  for (uint32_t packet : {2050u, 4104u, 4u}) {
    EXPECT_EQ(cam.CommitFormat7(Region(0, 0, 800, 600, packet)), SimResult::kRejected) << packet;
    EXPECT_EQ(cam.CurrentFormat(), good);
  }
}

TEST(SimFormat7, RegisterBlockWritesAndSetting) {
  SimCamera cam(ProfileId::kIidc131);
  const uint32_t block = 0xF0000000 + 4 * Read(cam, 0xF0F002E0);
  ASSERT_EQ(cam.WriteRegister(block + 0x08, 8u << 16 | 4), SimResult::kOk);
  ASSERT_EQ(cam.WriteRegister(block + 0x0C, 320u << 16 | 240), SimResult::kOk);
  ASSERT_EQ(cam.WriteRegister(block + 0x44, 1024u << 16), SimResult::kOk);
  ASSERT_EQ(cam.WriteRegister(block + 0x7C, 0x40000000), SimResult::kOk);
  EXPECT_FALSE(Read(cam, block + 0x7C) >> 23 & 1);
  EXPECT_EQ(Read(cam, block + 0x48), 75u);  // 76800 bytes in packets of 1024
  EXPECT_EQ(Read(cam, block + 0x3C), 76800u);
  EXPECT_EQ(cam.WriteRegister(block + 0x00, 0), SimResult::kReadOnly);
  EXPECT_EQ(cam.WriteRegister(block + 0x10, 2u << 24), SimResult::kRejected);  // no Y422 here
  // A size off the units: Setting_1 raises the error flag and nothing changes.
  ASSERT_EQ(cam.WriteRegister(block + 0x0C, 321u << 16 | 240), SimResult::kOk);
  EXPECT_EQ(cam.WriteRegister(block + 0x7C, 0x40000000), SimResult::kRejected);
  EXPECT_TRUE(Read(cam, block + 0x7C) >> 23 & 1);
  const auto cap = FindCap(cam.Capabilities(), kY800, 1600, 1200, true);
  ASSERT_TRUE(cap.has_value());
  EXPECT_EQ(cap->format.nWidth, 320);
  EXPECT_EQ(cap->format.nLeft, 8);
}

TEST(SimFormat7, SetFormatTakesSizeAndInterval) {
  SimCamera cam(ProfileId::kIidc131);
  // A capture program asks for Y800 640x480 at 375000: the camera finds the packet size.
  ASSERT_EQ(cam.SetFormat({kY800, 640, 480, 375000}, true), SimResult::kOk);
  StreamFormat f = cam.CurrentFormat();
  EXPECT_EQ(f.nIidcFormat, 7);
  EXPECT_EQ(f.nFormat7Mode, 0);
  EXPECT_EQ(f.nBytesPerPacket, 1024);  // 307200 bytes in 300 packets
  EXPECT_EQ(f.llFrameInterval, 375000);
  EXPECT_EQ(Read(cam, 0xF0F00604), 0x00000000u);
  EXPECT_EQ(Read(cam, 0xF0F00608), 0xE0000000u);
  // Y422 only Format_7 mode 1 offers; a size no fixed mode has goes to Format_7.
  ASSERT_EQ(cam.SetFormat({kY422, 400, 300, 0}, false), SimResult::kOk);
  f = cam.CurrentFormat();
  EXPECT_EQ(f.nFormat7Mode, 1);
  EXPECT_EQ(f.nWidth, 400);
  EXPECT_EQ(Read(cam, 0xF0F00604), 0x20000000u);
  // The fixed 640x480 Y800 mode when no Format_7 mode is asked for.
  ASSERT_EQ(cam.SetFormat({kY800, 640, 480, 0}, false), SimResult::kOk);
  EXPECT_EQ(cam.CurrentFormat().nIidcFormat, 0);
}

// The Format_7 capability's range is that of all its sizes, whatever region is set: ffmpeg
// checks -framerate against it before it asks for a size.
TEST(SimFormat7, CapabilityRangesOverItsSizes) {
  SimCamera cam(ProfileId::kIidc131);
  for (bool regionSet : {false, true}) {
    SCOPED_TRACE(regionSet ? "a 1000x500 region set" : "the factory region");
    if (regionSet) {
      ASSERT_EQ(cam.SetFormat({kY800, 1000, 500, 0}, true), SimResult::kOk);
    }
    const auto y800 = FindCap(cam.Capabilities(), kY800, 1600, 1200, true);
    ASSERT_TRUE(y800.has_value());
    // 8x2: one packet a frame; 1600x1200 in packets of 8 bytes: 240000 cycles.
    EXPECT_EQ(y800->llMinFrameInterval, 1250);
    EXPECT_EQ(y800->llMaxFrameInterval, 300000000);
    EXPECT_EQ(y800->dwMaxBitsPerSecond, 262004264u);  // 1920000 bytes in 469 cycles
    EXPECT_EQ(y800->dwMinBitsPerSecond, 512000u);     // 8 bytes a cycle
    // The format block is the region set, at its packet size.
    EXPECT_EQ(y800->format.nWidth, regionSet ? 1000 : 1600);
    const auto y422 = FindCap(cam.Capabilities(), kY422, 800, 600, true);
    ASSERT_TRUE(y422.has_value());
    EXPECT_EQ(y422->llMinFrameInterval, 1250);
    EXPECT_EQ(y422->llMaxFrameInterval, 150000000);
  }
}

// SetFormat refuses a Format_7 request only for a size off the mode's units or outside its
// sensor, or a rate the bus cannot carry at that size; it says why, and changes nothing.
TEST(SimFormat7, SetFormatRefusesOnlyWhatTheBusCannotCarry) {
  struct Case {
    tarvik::InputKind kind;
    int32_t w, h;
    int64_t asked;
    bool bFormat7;
    int64_t streamed;  // 0: refused
    const char* why;
  } cases[] = {
      {kY800, 1000, 500, 333333, true, 332500, ""},     // 30.08 frames/s: 266 packets of 1880
      {kY800, 1000, 500, 166666, true, 166250, ""},     // 60.15
      {kY800, 1000, 500, 10000000, true, 9766250, ""},  // the slowest: 7813 packets of 64
      {kY800, 1600, 1200, 582000, true, 586250, ""},    // 1 % beyond the top: the top
      {kY800, 1600, 1200, 333333, true, 0,
       "the bus carries Y800 1600x1200 at 17.06 frames/s at most, not 30.00"},
      {kY800, 1001, 500, 0, true, 0,
       "Y800 1001x500 is no region of Format_7 mode 0 (1600x1200 in units of 8x2)"},
      {kY800, 1600, 1202, 0, true, 0,
       "Y800 1600x1202 is no region of Format_7 mode 0 (1600x1200 in units of 8x2)"},
      {kY444, 640, 480, 0, true, 0, "no mode streams Y444 640x480"},
      {kY422, 640, 480, 312500, false, 0, "Y422 640x480 streams 1.88 to 30.00 frames/s, not 32.00"},
      {kY422, 640, 480, 312500, true, 312500, ""},  // a region of the 800x600 sensor at 32
      {kRGB24, 800, 600, 0, false, 0, "no mode streams RGB24 800x600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << tarvik::KindName(c.kind) << " " << c.w << "x" << c.h
                                    << " at " << c.asked << (c.bFormat7 ? " Format_7" : ""));
    SimCamera cam(ProfileId::kIidc131);
    const StreamFormat before = cam.CurrentFormat();
    const FormatRequest q{c.kind, c.w, c.h, c.asked};
    std::string checked, why;
    const SimResult r = cam.CheckFormat(q, c.bFormat7, &checked);
    EXPECT_EQ(cam.CurrentFormat(), before) << "a check changed the format";
    EXPECT_EQ(cam.SetFormat(q, c.bFormat7, &why), r);
    if (c.streamed == 0) {
      EXPECT_EQ(r, SimResult::kRejected);
      EXPECT_EQ(why, c.why);
      EXPECT_EQ(checked, c.why);
      EXPECT_EQ(cam.CurrentFormat(), before);
    } else {
      ASSERT_EQ(r, SimResult::kOk);
      EXPECT_EQ(cam.CurrentFormat().llFrameInterval, c.streamed);
      EXPECT_EQ(cam.CurrentFormat().nWidth, c.w);
    }
  }
}

// ffmpeg without -framerate hands the capability's format block back with a new size: the
// block names no rate, so the region keeps the packet size and streams at its own top rate, not
// at the whole sensor's.
TEST(SimFormat7, TheFormatBlockLeavesTheRateToThePacketSize) {
  SimCamera cam(ProfileId::kIidc131);
  const auto cap = FindCap(cam.Capabilities(), kY800, 1600, 1200, true);
  ASSERT_TRUE(cap.has_value());
  EXPECT_EQ(cap->format.llFrameInterval, 0);
  EXPECT_EQ(cap->format.nBytesPerPacket, 4096);
  ASSERT_EQ(cam.SetFormat({kY800, 320, 240, cap->format.llFrameInterval}, true), SimResult::kOk);
  EXPECT_EQ(cam.CurrentFormat().nBytesPerPacket, 4096);
  EXPECT_EQ(cam.CurrentFormat().llFrameInterval, 19 * 1250);  // 76800 bytes in 19 packets
}

TEST(SimFormat7, MemoryChannelKeepsTheRegion) {
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(cam.SetFormat({kY800, 640, 480, 375000}, true), SimResult::kOk);
  const StreamFormat saved = cam.CurrentFormat();
  cam.WriteRegister(0xF0F00620, 0x10000000);
  cam.WriteRegister(0xF0F00618, 0x80000000);
  ASSERT_EQ(cam.SetFormat({kY800, 1600, 1200, 0}, true), SimResult::kOk);
  ASSERT_EQ(cam.SetFormat({kY422, 320, 240, 0}, false), SimResult::kOk);
  cam.WriteRegister(0xF0F00624, 0x10000000);
  EXPECT_EQ(cam.CurrentFormat(), saved);
  ASSERT_EQ(cam.SelectFormat7Mode(0, 0), SimResult::kOk);
  Format7Record r{};
  ASSERT_EQ(cam.ReadFormat7(&r), SimResult::kOk);
  EXPECT_EQ(r.dwImageSize, 0x028001E0u);
  EXPECT_EQ(r.dwBytesPerPacket, 1024u);
}

}  // namespace
