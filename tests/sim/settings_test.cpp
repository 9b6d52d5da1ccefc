// The camera's user settings record: what one camera saves another of its profile loads whole,
// and a record that is short, too long, of another version, garbage or not for this camera is
// refused and changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "converter.h"
#include "iidc_registers.h"
#include "sim_camera.h"

namespace {

using simcam::ProfileId;
using simcam::SettingsProblem;
using simcam::SimCamera;
using simcam::SimResult;

using Record = std::vector<uint8_t>;

// Stores v in place, low byte first: 0x12345678 at offset 8 becomes 78 56 34 12. It does not grow
// the record, so at + 4 must not pass its end.
void PutU32(Record& r, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) r[at + size_t(i)] = uint8_t(v >> 8 * i);
}

// Where the 1.31 profile's record keeps its fields (the name "1.31" is four bytes).
constexpr size_t kPayload = 12;
// The payload opens with one byte ahead of the four name bytes, so the features begin at 12 + 1 +
// 4 = 17.
constexpr size_t kFeatures = kPayload + 1 + 4;
// A feature takes nine bytes: a 32-bit value, a second 32-bit value at +4 (white balance blue) and
// the auto flag at +8. Feature 3 starts at 17 + 27 = 44.
constexpr size_t FeatureAt(int id) { return kFeatures + 9 * size_t(id); }
// Sixteen feature slots come first, including slots for features the camera lacks, such as 14.
// That puts the trigger at 17 + 144 = 161.
constexpr size_t kTrigger = FeatureAt(16);
constexpr size_t kFormat7Count = kTrigger + 12;
constexpr size_t kFormat7 = kFormat7Count + 4;
// Two Format_7 entries of 24 bytes run from 177 to 225. The three words after them are the format,
// the mode in its top three bits, and the rate.
constexpr size_t kFormat = kFormat7 + 2 * 24;

// A camera whose every kind of setting is away from the factory's.
void ChangeEverything(SimCamera& cam) {
  // An ASSERT that fails in this helper returns from the helper alone. The calling test is marked
  // failed but carries on with a half-changed camera.
  ASSERT_EQ(cam.SetFeature(iidc::kFeatureBrightness, 200, 0), SimResult::kOk);
  // The two halves differ, 300 above and 700 below, so a load that swapped them would show when
  // the value is read back.
  ASSERT_EQ(cam.SetFeature(iidc::kFeatureWhiteBalance, 300 << 16 | 700, 0), SimResult::kOk);
  ASSERT_EQ(cam.SetFeature(iidc::kFeatureShutter, 0, iidc::FEATURE_FLAG_AUTO), SimResult::kOk);
  ASSERT_EQ(cam.WriteRegister(iidc::kRegTriggerMode, 0x82E00000), SimResult::kOk);
  ASSERT_EQ(cam.WriteRegister(iidc::kRegTriggerDelay, 0x82000123), SimResult::kOk);
  ASSERT_EQ(cam.SetFormat({tarvik::kY800, 640, 480, 0}, true), SimResult::kOk);
  ASSERT_EQ(cam.SelectFormat7Mode(0, 0), SimResult::kOk);
  iidc::Format7Record r{};
  // Width goes in the upper half and height in the lower.
  r.dwImageSize = 640u << 16 | 480;
  r.dwLeft = 80;
  r.dwTop = 60;
  r.dwBytesPerPacket = 2048;
  ASSERT_EQ(cam.WriteFormat7(r), SimResult::kOk);
  ASSERT_EQ(cam.CommitFormat7(r), SimResult::kOk);
}

TEST(SimSettings, WhatOneCameraSavesAnotherLoadsWhole) {
  SimCamera from(ProfileId::kIidc131);
  ChangeEverything(from);
  const Record saved = from.SaveSettings();
  // 225 + 12 = 237 bytes. This ties the offsets above to the real record: if the layout changes,
  // it fails here before the patched offsets mislead anyone.
  ASSERT_EQ(saved.size(), kFormat + 12);
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "SCUS");

  SimCamera to(ProfileId::kIidc131);
  simcam::StreamFormat told;
  ASSERT_EQ(to.CheckSettings(saved.data(), saved.size(), &told), SettingsProblem::kNone);
  EXPECT_EQ(told, from.CurrentFormat());
  // Needs ChangeEverything to have left the factory format; otherwise the two formats would be
  // equal and a check that applied the record could not be told from one that did not.
  EXPECT_NE(to.CurrentFormat(), from.CurrentFormat()) << "checking took the settings";
  ASSERT_EQ(to.LoadSettings(saved.data(), saved.size()), SettingsProblem::kNone);
  // Saving again compares every field the record carries at once. The reads that follow go through
  // the camera's other calls, so they would also notice a value that is saved but not in effect.
  EXPECT_EQ(to.SaveSettings(), saved);
  EXPECT_EQ(to.CurrentFormat(), from.CurrentFormat());
  EXPECT_EQ(to.CurrentFormat().nLeft, 80);
  EXPECT_EQ(to.CurrentFormat().nBytesPerPacket, 2048);
  iidc::CameraFeatureRecord f{};
  ASSERT_EQ(to.GetFeature(iidc::kFeatureWhiteBalance, &f), SimResult::kOk);
  EXPECT_EQ(f.nValue, 300 << 16 | 700);
  ASSERT_EQ(to.GetFeature(iidc::kFeatureShutter, &f), SimResult::kOk);
  EXPECT_TRUE(f.dwFlags & iidc::FEATURE_FLAG_AUTO);
  uint32_t trigger = 0;
  ASSERT_EQ(to.ReadRegister(iidc::kRegTriggerMode, &trigger), SimResult::kOk);
  EXPECT_EQ(trigger, 0x82E00000u);

  // A fixed mode at a rate of its own.
  ASSERT_EQ(from.SetFormat({tarvik::kY422, 320, 240, 2666666}, false), SimResult::kOk);
  const Record fixed = from.SaveSettings();
  // The target still holds the Format_7 region from the first load, so this load must also take it
  // out of Format_7.
  ASSERT_EQ(to.LoadSettings(fixed.data(), fixed.size()), SettingsProblem::kNone);
  EXPECT_EQ(to.CurrentFormat(), from.CurrentFormat());
}

TEST(SimSettings, ARefusedRecordChangesNothing) {
  SimCamera source(ProfileId::kIidc131);
  ChangeEverything(source);
  const Record good = source.SaveSettings();
  // Each spoiler gets its own copy of the good record and may resize it. Where a case is about a
  // field's content, the lengths are kept consistent so that a size check does not answer first.
  struct Case {
    const char* what;
    std::function<void(Record&)> spoil;
    SettingsProblem problem;
  } cases[] = {
      {"empty", [](Record& r) { r.clear(); }, SettingsProblem::kShort},
      {"header only", [](Record& r) { r.resize(kPayload); }, SettingsProblem::kShort},
      {"one byte short", [](Record& r) { r.pop_back(); }, SettingsProblem::kShort},
      {"payload says less than it holds",
       [](Record& r) { PutU32(r, 8, uint32_t(r.size() - kPayload + 1)); }, SettingsProblem::kShort},
      {"a byte past the record", [](Record& r) { r.push_back(0); }, SettingsProblem::kTooLong},
      {"payload longer than its fields",
       [](Record& r) {
         r.push_back(0);
         // The stated length rises with the extra byte, from 225 to 226, so header and size agree.
         // Only reading the fields to their end reveals the byte left over.
         PutU32(r, 8, uint32_t(r.size() - kPayload));
       },
       SettingsProblem::kTooLong},
      {"payload beyond any record", [](Record& r) { PutU32(r, 8, 0x7FFFFFFF); },
       SettingsProblem::kTooLong},
      {"version 2", [](Record& r) { PutU32(r, 4, 2); }, SettingsProblem::kOtherVersion},
      {"version 0", [](Record& r) { PutU32(r, 4, 0); }, SettingsProblem::kOtherVersion},
      {"another magic", [](Record& r) { r[0] = 'X'; }, SettingsProblem::kNotSettings},
      {"garbage",
       [](Record& r) {
         // The size stays 237 and the first byte becomes 11, not 'S', so it is the magic that
         // gives this record away.
         for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 37 + 11);
       },
       SettingsProblem::kNotSettings},
      {"another profile's name", [](Record& r) { r[kPayload + 4] = '0'; },
       SettingsProblem::kOtherCamera},
      {"brightness out of range", [](Record& r) { PutU32(r, FeatureAt(0), 9999); },
       SettingsProblem::kMalformed},
      {"automatic sharpness, which has none", [](Record& r) { r[FeatureAt(2) + 8] = 1; },
       SettingsProblem::kMalformed},
      {"an auto flag of 2", [](Record& r) { r[FeatureAt(0) + 8] = 2; },
       SettingsProblem::kMalformed},
      {"white balance blue out of range", [](Record& r) { PutU32(r, FeatureAt(3) + 4, 4000); },
       SettingsProblem::kMalformed},
      {"a value for the missing feature 14", [](Record& r) { PutU32(r, FeatureAt(14), 1); },
       SettingsProblem::kMalformed},
      {"trigger mode 7", [](Record& r) { PutU32(r, kTrigger, 0x82070000); },
       SettingsProblem::kMalformed},
      {"trigger bits the register drops",
       [](Record& r) { PutU32(r, kTrigger, 0x82E00000 | 1u << 31); }, SettingsProblem::kMalformed},
      {"three Format_7 modes",
       [](Record& r) {
         PutU32(r, kFormat7Count, 3);
         // The third entry goes in just before the format words and the length is updated after
         // it, from 225 to 249. The record is then well formed in size, leaving the count as what
         // is wrong.
         r.insert(r.begin() + long(kFormat), 24, 0);
         PutU32(r, 8, uint32_t(r.size() - kPayload));
       },
       SettingsProblem::kMalformed},
      {"a region off the sensor", [](Record& r) { PutU32(r, kFormat7 + 4, 1200); },
       SettingsProblem::kMalformed},
      {"a packet beyond the bus", [](Record& r) { PutU32(r, kFormat7 + 20, 8192); },
       SettingsProblem::kMalformed},
      {"a Format_7 mode it lacks", [](Record& r) { PutU32(r, kFormat + 4, 0xE0000000); },
       SettingsProblem::kMalformed},
      {"a fixed mode it lacks",
       [](Record& r) {
         // Format 2, with mode 1 in the top three bits of the next word.
         PutU32(r, kFormat, 2);
         PutU32(r, kFormat + 4, 0x20000000);
       },
       SettingsProblem::kMalformed},
      {"a rate the mode lacks",
       [](Record& r) {
         // The good record is in Format_7, so format and mode are first set to a fixed mode,
         // format 0 mode 1, before the rate index 7 is tried on it.
         PutU32(r, kFormat, 0);
         PutU32(r, kFormat + 4, 0x20000000);
         PutU32(r, kFormat + 8, 7);
       },
       SettingsProblem::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record spoilt = good;
    c.spoil(spoilt);
    // A new camera for each case, so a change that slipped through one refusal cannot hide in the
    // next case's starting state.
    SimCamera cam(ProfileId::kIidc131);
    const Record before = cam.SaveSettings();
    const simcam::StreamFormat formatBefore = cam.CurrentFormat();
    // A refused load must not leave a log entry either.
    const size_t logBefore = cam.LogCount();
    // Checking and loading have to give the same verdict; a caller may rely on the first before
    // doing the second.
    EXPECT_EQ(cam.CheckSettings(spoilt.data(), spoilt.size()), c.problem);
    EXPECT_EQ(cam.LoadSettings(spoilt.data(), spoilt.size()), c.problem);
    EXPECT_EQ(cam.SaveSettings(), before);
    EXPECT_EQ(cam.CurrentFormat(), formatBefore);
    EXPECT_EQ(cam.LogCount(), logBefore);
  }
  // The good record itself loads.
  SimCamera cam(ProfileId::kIidc131);
  // Shows that the refusals above come from the spoiling and not from a base record that would
  // never load.
  EXPECT_EQ(cam.LoadSettings(good.data(), good.size()), SettingsProblem::kNone);
  // Into a camera of another profile it does not.
  SimCamera other(ProfileId::kNoTrigger);
  EXPECT_EQ(other.LoadSettings(good.data(), good.size()), SettingsProblem::kOtherCamera);
}

TEST(SimSettings, EveryProfileRoundTripsItsFactorySettings) {
  for (ProfileId id :
       {ProfileId::kIidc131, ProfileId::kIidc130, ProfileId::kNoTrigger, ProfileId::kManyModes}) {
    SimCamera a(id), b(id);
    const Record r = a.SaveSettings();
    EXPECT_LE(r.size(), simcam::kSettingsMaxBytes);
    // Both cameras start from the factory settings, so this asks whether each profile's own
    // defaults, with its own features and modes, pass the checks that loading makes.
    EXPECT_EQ(b.LoadSettings(r.data(), r.size()), SettingsProblem::kNone) << a.Profile().name;
    EXPECT_EQ(b.SaveSettings(), r);
  }
}

}  // namespace
