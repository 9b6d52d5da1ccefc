/*
 * Models one camera in memory: register reads and writes, feature calls and format requests act on
 * the same state, and frames are rendered from it. Public calls take m_lock and hand over to
 * private methods that expect it held; the mutex is not recursive, so those must not call back
 * into the public ones. Format_7 regions are written to m_pending, checked by a commit and kept in
 * m_format7, while the stream's own format, m_format, is replaced through ApplyFormat, which also
 * aligns the registers and the log. For each frame a caller asks AcquireFrame, which spends a
 * trigger and moves the automatic features, and then RenderFrame.
 */
#include "sim_camera.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "color_codings.h"
#include "converter.h"
#include "iidc_registers.h"
#include "scene.h"

namespace simcam {

using namespace iidc;

namespace {

// Registers the pages do not use.
constexpr uint32_t kFormatInquiry = 0xF0F00100;
constexpr uint32_t kModeInquiry = 0xF0F00180;         // + 4 * format
constexpr uint32_t kRateInquiry = 0xF0F00200;         // + 32 * format + 4 * mode
constexpr uint32_t kFeatureLoInquiry = 0xF0F00408;    // bit 31: zoom, 30 pan, 29 tilt, 28 filter
constexpr uint32_t kFeatureInquiryBank = 0xF0F00500;  // + feature offset
constexpr uint32_t kIsoChannel = 0xF0F0060C;
constexpr uint32_t kIsoEnable = 0xF0F00614;
constexpr uint32_t kFeatureControl = 0xF0F00800;  // + feature offset
// Reaches the last feature register at offset 0x8C, and so takes in the trigger's two registers,
// which the feature methods pick out first.
constexpr uint32_t kFeatureSpan = 0x90;
// The trigger's offsets in the feature banks.
constexpr uint32_t kTriggerOffset = kRegTriggerMode - kFeatureControl;
constexpr uint32_t kTriggerDelayOffset = kRegTriggerDelay - kFeatureControl;
// Where this camera keeps its Format_7 blocks: one per mode.
constexpr uint32_t kFormat7Blocks = 0xF0F08000, kFormat7BlockSize = 0x400;

// Bit 31 is number 0 in the inquiry words, so number n is kPresence >> n. In written words the
// same bit asks for the action, such as initialize, save or fire.
constexpr uint32_t kPresence = 1u << 31;
constexpr uint32_t kF7UnitPosition = 0x04C;  // position units, like the size units

// Feature index in the inquiry and control register banks, by driver feature id.
uint32_t FeatureOffset(int32_t id) {
  // The filter's place is set apart from the formula below and does not depend on its id.
  if (id == kFeatureOpticalFilter) return 0x8C;
  // Two runs of registers with a gap between them: id 3 is at 0x0C, id 12 at 0x84.
  return id <= 10 ? 4 * uint32_t(id) : 0x80 + 4 * uint32_t(id - 11);
}

// The inverse of FeatureOffset, -1 for an unaligned offset or one in the gap from 0x2C to 0x7C.
// The trigger's offsets have no feature id, so callers test for them before they come here.
int32_t FeatureAtOffset(uint32_t offset) {
  if (offset % 4) return -1;
  if (offset <= 0x28) return int32_t(offset / 4);
  if (offset >= 0x80 && offset <= 0x88) return int32_t(11 + (offset - 0x80) / 4);
  if (offset == 0x8C) return kFeatureOpticalFilter;
  return -1;
}

// The COLOR_FILTER_ID number of a tarvik::BayerPattern ("RG/GB" is the layout "RGGB");
// kColorFilterCount for none.
uint32_t ColorFilterNumber(int32_t pattern) {
  // The name has a separator at index 2, which the two substr calls skip: "RG/GB" gives "RG" and
  // "GB".
  const char* name = tarvik::BayerPatternName(pattern);
  if (!name) return kColorFilterCount;
  const std::string layout = std::string(name).substr(0, 2) + std::string(name).substr(3, 2);
  for (uint32_t n = 0; n < kColorFilterCount; ++n)
    if (layout == kColorFilterLayouts[n]) return n;
  return kColorFilterCount;
}

// One frame's move of an automatic feature: a quarter of the distance, at least 1, and never past
// the target. From 512 toward 600 it goes to 534, then 550; within 7 of the target the step is 1,
// and at the target the value stays.
int32_t StepToward(int32_t value, int32_t target) {
  const int32_t d = target - value;
  const int32_t step = std::max(1, std::abs(d) / 4);
  return d > 0 ? value + std::min(d, step) : value - std::min(-d, step);
}

}  // namespace

const char* ResultName(SimResult r) {
  switch (r) {
    case SimResult::kOk:
      return "ok";
    case SimResult::kUnknownAddress:
      return "unknown address";
    case SimResult::kReadOnly:
      return "read-only";
    case SimResult::kRejected:
      return "rejected";
    case SimResult::kNoTrigger:
      return "no trigger";
  }
  // Reached only by a value outside the enumeration, since each named result returns above.
  return "?";
}

// ApplyFormat uses this to tell a real change from a repeat, so a field left out here would let a
// change in that field alone pass without being applied or logged.
bool operator==(const StreamFormat& a, const StreamFormat& b) {
  return a.nKind == b.nKind && a.nWidth == b.nWidth && a.nHeight == b.nHeight &&
         a.llFrameInterval == b.llFrameInterval && a.dwBitRate == b.dwBitRate &&
         a.dwFrameBytes == b.dwFrameBytes && a.nIidcFormat == b.nIidcFormat &&
         a.dwModeWord == b.dwModeWord && a.nRate == b.nRate && a.nFormat7Mode == b.nFormat7Mode &&
         a.nColorCoding == b.nColorCoding && a.nLeft == b.nLeft && a.nTop == b.nTop &&
         a.nBytesPerPacket == b.nBytesPerPacket;
}

// One line of text per entry. snprintf cuts a longer text at the buffer's size, and the switch
// fills the buffer for each kind of entry it names.
std::string LogEntry::ToString() const {
  char text[160];
  switch (kind) {
    case kRegisterWrite:
      std::snprintf(text, sizeof text, "write %08X = %08X %s", unsigned(dwAddress),
                    unsigned(dwValue), ResultName(result));
      break;
    case kFeatureSet:
      std::snprintf(text, sizeof text, "feature %d = %08X flags %08X %s", int(nFeature),
                    unsigned(dwValue), unsigned(dwFlags), ResultName(result));
      break;
    case kFormat7Write:
    case kFormat7Commit:
      std::snprintf(text, sizeof text, "format7 %s mode %d coding %d %dx%d at %d,%d packet %d %s",
                    kind == kFormat7Write ? "write" : "commit", int(format.nFormat7Mode),
                    int(format.nColorCoding), int(format.nWidth), int(format.nHeight),
                    int(format.nLeft), int(format.nTop), int(format.nBytesPerPacket),
                    ResultName(result));
      break;
    case kFormatChange:
      std::snprintf(text, sizeof text, "format %s %dx%d interval %lld",
                    tarvik::KindName(format.nKind), int(format.nWidth), int(format.nHeight),
                    static_cast<long long>(format.llFrameInterval));
      break;
  }
  return text;
}

SimCamera::SimCamera(ProfileId id) : SimCamera(MakeProfile(id)) {}

// playback must not be null: its profile is read before the body runs. The pointer is kept
// afterwards, and RenderFrame takes its pictures from there instead of the scene.
SimCamera::SimCamera(std::shared_ptr<Playback> playback) : SimCamera(playback->Profile()) {
  m_playback = std::move(playback);
}

// The steps depend on each other: features, regions and stream format must be set before the
// memory channels are filled from them. The profile needs at least one fixed mode, because
// nDefaultMode indexes fixedModes.
SimCamera::SimCamera(CameraProfile profile) : m_profile(std::move(profile)) {
  ResetFeatures();
  for (const Format7Mode& m : m_profile.format7Modes)
    m_format7.push_back({m.nCoding, m.nLeft, m.nTop, m.nWidth, m.nHeight, m.nBytesPerPacket});
  // Written and committed regions start out equal, so a commit without any write before it keeps
  // the factory region.
  m_pending = m_format7;
  m_format7Error.assign(m_format7.size(), false);
  // m_listedFirst keeps the starting format, so the order of Capabilities does not shift when the
  // stream later changes.
  m_format = m_listedFirst = FixedFormat(m_profile.nDefaultMode, m_profile.nDefaultRate);
  m_dwRateReg = NumberWord(uint32_t(m_format.nRate));
  m_dwModeReg = m_format.dwModeWord;
  m_dwFormatReg = NumberWord(uint32_t(m_format.nIidcFormat));
  // One more than the highest channel number, as channel 0 counts too: a profile with 3 gets
  // channels 0 to 3. Each starts as the factory settings, and channel 0 stays so because a save to
  // it is refused.
  m_channels.assign(size_t(m_profile.nMemoryChannels) + 1, Snapshot());
}

// --- registers ---

SimResult SimCamera::ReadRegister(uint32_t address, uint32_t* value) {
  // Reads take the lock as writes do, since one vendor register fires a trigger when it is read.
  std::lock_guard<std::mutex> hold(m_lock);
  uint32_t v = 0;
  SimResult r = ReadLocked(address, &v);
  // A failed read gives 0 rather than whatever was in the caller's variable; a null value is
  // allowed.
  if (value) *value = Succeeded(r) ? v : 0;
  return r;
}

// Refused writes are logged as well, with their result. The entry is made after the write has
// taken effect, so a format change that the write causes stands before it in the log.
SimResult SimCamera::WriteRegister(uint32_t address, uint32_t value) {
  std::lock_guard<std::mutex> hold(m_lock);
  SimResult r = WriteLocked(address, value);
  LogEntry e(LogEntry::kRegisterWrite);
  e.dwAddress = address;
  e.dwValue = value;
  e.result = r;
  Record(e);
  return r;
}

// False outside the Format_7 block space; else the mode index (-1: a mode the camera lacks)
// and the offset in its block.
bool SimCamera::Format7BlockOf(uint32_t address, int* index, uint32_t* offset) const {
  // Eight blocks, one per mode number: 0xF0F08404 is 0x404 into the space, hence mode 1 at offset
  // 4. The outputs are left untouched when the address is outside.
  if (address < kFormat7Blocks || address >= kFormat7Blocks + 8 * kFormat7BlockSize) return false;
  *index = FindFormat7(int32_t((address - kFormat7Blocks) / kFormat7BlockSize));
  *offset = (address - kFormat7Blocks) % kFormat7BlockSize;
  return true;
}

namespace {

// Lets a row of the read table store its word and return success in one expression.
SimResult Word(uint32_t* value, uint32_t word) {
  *value = word;
  return SimResult::kOk;
}

}  // namespace

// What the inquiry registers tell of the profile.
uint32_t SimCamera::FormatInquiry() const {
  // Format n is bit 31 - n, so fixed modes in formats 0 and 1 together with Format_7 read as
  // 0xC1000000. Several modes of one format set the same bit.
  uint32_t bits = 0;
  for (const FixedMode& m : m_profile.fixedModes) bits |= kPresence >> m.nFormat;
  if (!m_profile.format7Modes.empty()) bits |= kPresence >> 7;
  return bits;
}

uint32_t SimCamera::ModeInquiry(int32_t format) const {
  uint32_t bits = 0;
  if (format == int32_t(kFormat7)) {
    for (const Format7Mode& m : m_profile.format7Modes) bits |= kPresence >> m.nMode;
    return bits;
  }
  // A plain mode word uses only its top three bits. Words with lower bits set are vendor or
  // playback modes, which have no number to show here, so they are left out.
  for (const FixedMode& m : m_profile.fixedModes)
    if (m.nFormat == format && (m.dwModeWord & 0x1FFFFFFF) == 0)
      bits |= kPresence >> NumberOf(m.dwModeWord);
  return bits;
}

// The whole mode word must match, so a vendor mode's rates do not mix with those of the numbered
// mode in the same format. The order of bits turns round: a mask of 0x1F, rates 0 to 4, reads as
// 0xF8000000.
uint32_t SimCamera::RateInquiry(int32_t format, uint32_t modeWord) const {
  uint32_t bits = 0;
  for (const FixedMode& m : m_profile.fixedModes)
    if (m.nFormat == format && m.dwModeWord == modeWord)
      for (int r = 0; r < 8; ++r)
        if (m.dwRateMask >> r & 1) bits |= kPresence >> r;
  return bits;
}

// Covers the features whose ids run up to focus, bit 31 - id each; the later ones are in
// FeatureLoInquiry.
uint32_t SimCamera::FeatureInquiry() const {
  uint32_t bits = 0;
  for (uint32_t id = 0; id <= kFeatureFocus; ++id)
    if (m_profile.features[id].bPresent) bits |= kPresence >> id;
  if (m_profile.bTrigger)
    bits |= kFeatureInquiryTrigger | kFeatureInquiryTrigger >> 1;  // and delay
  return bits;
}

uint32_t SimCamera::FeatureLoInquiry() const {
  uint32_t bits = 0;
  // The bit comes from the register's place in the second run: zoom at 0x80 is bit 31, the filter
  // at 0x8C is bit 28.
  for (int32_t id : {kFeatureZoom, kFeaturePan, kFeatureTilt, kFeatureOpticalFilter})
    if (m_profile.features[id].bPresent) bits |= kPresence >> (FeatureOffset(id) - 0x80) / 4;
  return bits;
}

// One row per bank of registers, or register, that the camera reads: the addresses first to
// first + span - 1 (a single register: span 1), and how one reads. The trigger's own registers
// come last.
SimResult SimCamera::ReadLocked(uint32_t address, uint32_t* value) {
  using Camera = SimCamera;
  // The functions are captureless lambdas, so they fit a plain function pointer and get the camera
  // as an argument. Being written inside a member function, they may use its private members.
  struct Row {
    uint32_t first, span;
    SimResult (*read)(Camera& c, uint32_t address, uint32_t* value);
  };
  static const Row kRows[] = {
      {kFormat7Blocks, 8 * kFormat7BlockSize,
       [](Camera& c, uint32_t a, uint32_t* v) {
         // Both conditions matter: an address can lie in the block space and still belong to a
         // mode that this camera lacks, which gives index -1.
         int index = -1;
         uint32_t offset = 0;
         return c.Format7BlockOf(a, &index, &offset) && index >= 0
                    ? c.ReadFormat7Register(size_t(index), offset, v)
                    : SimResult::kUnknownAddress;
       }},
      {kFeatureInquiryBank, kFeatureSpan,
       [](Camera& c, uint32_t a, uint32_t* v) {
         return c.ReadFeatureRegister(a - kFeatureInquiryBank, true, v);
       }},
      {kFeatureControl, kFeatureSpan,
       [](Camera& c, uint32_t a, uint32_t* v) {
         return c.ReadFeatureRegister(a - kFeatureControl, false, v);
       }},
      {kModeInquiry, 32,
       [](Camera& c, uint32_t a, uint32_t* v) {
         // One word per format number; addresses between words are unknown.
         return a % 4 ? SimResult::kUnknownAddress
                      : Word(v, c.ModeInquiry(int32_t(a - kModeInquiry) / 4));
       }},
      {kRateInquiry, 3 * 32,
       [](Camera& c, uint32_t a, uint32_t* v) {
         // Each format has 32 bytes of eight mode words. Offset 0x34 is 52, so format 52 / 32 = 1
         // and mode 20 / 4 = 5.
         return a % 4 ? SimResult::kUnknownAddress
                      : Word(v, c.RateInquiry(int32_t(a - kRateInquiry) / 32,
                                              NumberWord((a - kRateInquiry) % 32 / 4)));
       }},
      {kRegFormat7BlockOffset0, 32,
       [](Camera& c, uint32_t a, uint32_t* v) {
         const int32_t mode = int32_t(a - kRegFormat7BlockOffset0) / 4;
         if (a % 4) return SimResult::kUnknownAddress;
         // The register tells where the mode's block begins, as a distance from kFormat7BlockBase
         // counted in 4-byte words. A mode the camera lacks reads 0 and is not an error.
         return Word(
             v,
             c.FindFormat7(mode) < 0
                 ? 0
                 : (kFormat7Blocks + kFormat7BlockSize * uint32_t(mode) - kFormat7BlockBase) / 4);
       }},
      {kRegInitialize, 1, [](Camera&, uint32_t, uint32_t* v) { return Word(v, 0); }},
      {kRegMemorySave, 1, [](Camera&, uint32_t, uint32_t* v) { return Word(v, 0); }},
      {kFormatInquiry, 1,
       [](Camera& c, uint32_t, uint32_t* v) { return Word(v, c.FormatInquiry()); }},
      {kRegBasicFunctionInquiry, 1,
       [](Camera& c, uint32_t, uint32_t* v) {
         // The highest channel number, not the count of channels.
         return Word(v, uint32_t(c.m_profile.nMemoryChannels) & kMemoryChannelCountMask);
       }},
      {kRegFeatureInquiry, 1,
       [](Camera& c, uint32_t, uint32_t* v) { return Word(v, c.FeatureInquiry()); }},
      {kFeatureLoInquiry, 1,
       [](Camera& c, uint32_t, uint32_t* v) { return Word(v, c.FeatureLoInquiry()); }},
      {kRegCurrentFrameRate, 1,
       [](Camera& c, uint32_t, uint32_t* v) { return Word(v, c.m_dwRateReg); }},
      {kRegCurrentVideoMode, 1,
       [](Camera& c, uint32_t, uint32_t* v) { return Word(v, c.m_dwModeReg); }},
      {kRegCurrentVideoFormat, 1,
       [](Camera& c, uint32_t, uint32_t* v) { return Word(v, c.m_dwFormatReg); }},
      {kIsoChannel, 1, [](Camera& c, uint32_t, uint32_t* v) { return Word(v, c.m_dwIsoChannel); }},
      {kIsoEnable, 1, [](Camera& c, uint32_t, uint32_t* v) { return Word(v, c.m_dwIsoEnable); }},
      {kRegMemorySaveChannel, 1,
       [](Camera& c, uint32_t, uint32_t* v) { return Word(v, ChannelWord(c.m_dwSaveChannel)); }},
      {kRegCurrentMemoryChannel, 1,
       [](Camera& c, uint32_t, uint32_t* v) { return Word(v, ChannelWord(c.m_dwCurrentChannel)); }},
      {kRegVendorVersionProbe, 1,
       [](Camera& c, uint32_t, uint32_t* v) { return Word(v, c.m_profile.b131 ? 1 : 0); }},
  };
  // One unsigned comparison covers both ends: an address below first wraps round to a huge number
  // and fails. The first matching row decides, even when it answers that the address is unknown.
  for (const Row& row : kRows)
    if (address - row.first < row.span) return row.read(*this, address, value);
  return ReadTriggerRegister(address, value);
}

// Runs with m_lock held. Banks of registers are tried first, then single registers, then the
// trigger's, and last a read that tells a read-only address from one that does not exist.
SimResult SimCamera::WriteLocked(uint32_t address, uint32_t value) {
  const CameraProfile& p = m_profile;
  int index;
  uint32_t offset;
  if (Format7BlockOf(address, &index, &offset))
    return index < 0 ? SimResult::kUnknownAddress
                     : WriteFormat7Register(size_t(index), offset, value);
  if (address >= kFeatureControl && address < kFeatureControl + kFeatureSpan)
    return WriteFeatureRegister(address - kFeatureControl, value);
  uint32_t ignored;
  switch (address) {
    case kRegInitialize:
      // Restores feature values only; the format, regions, trigger and memory channels stay as
      // they are.
      if (value & kPresence) ResetFeatures();
      return SimResult::kOk;
    case kRegCurrentFrameRate:
      m_dwRateReg = value;
      // The value is stored even when it leads to no offered mode, so that rate, mode and format
      // can be written one at a time.
      FollowFormatRegisters();
      return SimResult::kOk;
    case kRegCurrentVideoMode:
      m_dwModeReg = value;
      FollowFormatRegisters();
      return SimResult::kOk;
    case kRegCurrentVideoFormat:
      m_dwFormatReg = value;
      FollowFormatRegisters();
      return SimResult::kOk;
    case kIsoChannel:
      m_dwIsoChannel = value;
      return SimResult::kOk;
    case kIsoEnable:
      // Only bit 31 is kept, so other bits written do not read back.
      m_dwIsoEnable = value & kPresence;
      return SimResult::kOk;
    case kRegMemorySave:
      // Saves to the channel chosen earlier through kRegMemorySaveChannel, so that register has to
      // be written first.
      if (!(value & kPresence)) return SimResult::kOk;
      if (m_dwSaveChannel == 0 || m_dwSaveChannel > uint32_t(p.nMemoryChannels))
        return SimResult::kRejected;  // channel 0 holds the factory settings
      m_channels[m_dwSaveChannel] = Snapshot();
      return SimResult::kOk;
    case kRegMemorySaveChannel:
    case kRegCurrentMemoryChannel: {
      const uint32_t channel = ChannelOf(value);
      // Channel 0 passes for both registers. As the current channel it brings back the factory
      // settings; as the save channel it is refused only when the save itself is asked for.
      if (channel > uint32_t(p.nMemoryChannels)) return SimResult::kRejected;
      if (address == kRegMemorySaveChannel) {
        m_dwSaveChannel = channel;
      } else {
        m_dwCurrentChannel = channel;
        // The settings load as part of the write, and writing the number of the current channel
        // again reloads them, dropping changes made since.
        Restore(m_channels[channel]);
      }
      return SimResult::kOk;
    }
    default:
      break;
  }
  // Must come before the read below. Reading the vendor's trigger register fires it, and
  // WriteTriggerRegister answers read-only for that address, so the write never gets as far as the
  // read.
  SimResult r = WriteTriggerRegister(address, value);
  if (r != SimResult::kUnknownAddress) return r;
  // Inquiry registers read but do not write.
  return ReadLocked(address, &ignored) == SimResult::kUnknownAddress ? SimResult::kUnknownAddress
                                                                     : SimResult::kReadOnly;
}

// inquiry chooses between two words for the same offset: what the feature can do, from the
// profile, or its present state.
SimResult SimCamera::ReadFeatureRegister(uint32_t offset, bool inquiry, uint32_t* value) const {
  if (offset == kTriggerOffset || offset == kTriggerDelayOffset) {
    // Without a trigger the two registers do not exist at all, unlike an absent feature, which
    // reads 0.
    if (!m_profile.bTrigger) return SimResult::kUnknownAddress;
    if (!inquiry) {
      *value = kPresence | (offset == kTriggerOffset ? m_dwTriggerMode : m_dwTriggerDelay);
      return SimResult::kOk;
    }
    if (offset == kTriggerDelayOffset) {
      *value = kPresence | 1u << 26 | 1u << 24 | 0xFFF;  // on/off, manual, 0..4095
      return SimResult::kOk;
    }
    // presence, read-out, on/off, polarity; 1.31: source 0 and software; then the modes
    uint32_t bits = kPresence | 1u << 27 | 1u << 26 | 1u << 25;
    // A 1.30 camera does not announce a trigger source or the software trigger here; its software
    // trigger works through the vendor's registers.
    if (m_profile.b131) {
      bits |= kTriggerInquiryPresent;
      if (m_profile.bSoftwareTrigger) bits |= kTriggerInquirySoftware;
    }
    for (int m = 0; m < 16; ++m)
      if (m_profile.dwTriggerModes >> m & 1) bits |= TriggerInquiryModeBit(m);
    *value = bits;
    return SimResult::kOk;
  }
  const int32_t id = FeatureAtOffset(offset);
  if (id < 0) return SimResult::kUnknownAddress;
  const FeatureSpec& f = m_profile.features[id];
  // The clear bit 31 is how a reader learns that the feature is absent, so the read succeeds.
  if (!f.bPresent) {
    *value = 0;
    return SimResult::kOk;
  }
  // Minimum in bits 12 to 23, maximum in bits 0 to 11. The gain of these profiles, 0 to 680 with
  // automatic mode and no one push, reads 0x870002A8.
  if (inquiry) {
    *value = kPresence | (f.bOnePush ? 1u << 28 : 0) | 1u << 26 | (f.bAuto ? 1u << 25 : 0) |
             1u << 24 | (uint32_t(f.nMinimum) & 0xFFF) << 12 | (uint32_t(f.nMaximum) & 0xFFF);
    return SimResult::kOk;
  }
  const FeatureNow& n = m_features[id];
  // Bit 26 stays set while a one push has frames left, so a program can poll for its end. A manual
  // shutter of 500 reads 0x820001F4.
  uint32_t v = kPresence | 1u << 25 | (n.nOnePushLeft > 0 ? 1u << 26 : 0) |
               (n.bAuto ? 1u << 24 : 0) | (uint32_t(n.nValue) & 0xFFF);
  if (id == kFeatureWhiteBalance) v |= (uint32_t(n.nValue2) & 0xFFF) << 12;  // blue; red in 0-11
  *value = v;
  return SimResult::kOk;
}

SimResult SimCamera::WriteFeatureRegister(uint32_t offset, uint32_t value) {
  // WriteLocked sends the whole feature bank here, so this is the path by which the trigger mode
  // and delay registers are written.
  if (offset == kTriggerOffset || offset == kTriggerDelayOffset)
    return WriteTriggerRegister(kFeatureControl + offset, value);
  const int32_t id = FeatureAtOffset(offset);
  if (id < 0) return SimResult::kUnknownAddress;
  // The control word's bits become the flags of SetFeature, so both ways of setting a feature
  // share the same checks. Bit 25, which reads back as set, has no effect when written.
  const uint32_t flags =
      (value & 1u << 26 ? FEATURE_FLAG_ONE_PUSH : 0) | (value & 1u << 24 ? FEATURE_FLAG_AUTO : 0);
  return SetFeatureLocked(id, int32_t(value & 0xFFF), int32_t(value >> 12 & 0xFFF), flags);
}

// Shows m_pending, the values as last written, which can differ from the region in use until a
// commit accepts them.
SimResult SimCamera::ReadFormat7Register(size_t index, uint32_t offset, uint32_t* value) const {
  const Format7Mode& m = m_profile.format7Modes[index];
  const Format7Settings& s = m_pending[index];
  // Sizes are stored unchecked by register writes, so the byte count of an unusable region is held
  // at 0 for the registers computed from it.
  const int64_t frameBytes = std::max<int64_t>(Format7FrameBytes(s), 0);
  switch (offset) {
    case kF7MaxImageSize:
      *value = PackHalves(m.nMaxWidth, m.nMaxHeight);
      break;
    case kF7UnitSize:
      *value = PackHalves(m.nUnitWidth, m.nUnitHeight);
      break;
    case kF7ImagePosition:
      *value = PackHalves(s.nLeft, s.nTop);
      break;
    case kF7ImageSize:
      *value = PackHalves(s.nWidth, s.nHeight);
      break;
    case kF7ColorCodingId:
      *value = uint32_t(s.nCoding) << kColorCodingShift;
      break;
    case kF7ColorCodingInquiry: {
      uint32_t bits = 0;
      // Coding c is bit c in the profile but bit 31 - c in the register: codings 0 and 5 read as
      // 0x84000000.
      for (int c = 0; c < 32; ++c)
        if (m.dwCodingMask >> c & 1) bits |= kPresence >> c;
      *value = bits;
      break;
    }
    case kF7PixelNumber:
      *value = uint32_t(s.nWidth) * uint32_t(s.nHeight);
      break;
    case kF7TotalBytesHigh:
      *value = uint32_t(uint64_t(frameBytes) >> 32);
      break;
    case kF7TotalBytesLow:
      *value = uint32_t(frameBytes);
      break;
    case kF7PacketParameters:
      *value = PackHalves(m.nUnitBytes, MaxBytesPerPacket(m, frameBytes));
      break;
    case kF7BytesPerPacket:
      *value = PackHalves(s.nBytesPerPacket, MaxBytesPerPacket(m, frameBytes));
      break;
    case kF7PacketsPerFrame:
      *value = uint32_t(PacketsPerFrame(frameBytes, s.nBytesPerPacket));
      break;
    case kF7UnitPosition:
      *value = PackHalves(m.nUnitWidth, m.nUnitHeight);
      break;
    // Bit 23 tells that the last commit of this mode was refused. It stays until a commit
    // succeeds.
    case kF7ValueSetting:
      *value = kPresence | (m_format7Error[index] ? 1u << 23 : 0);
      break;
    case kF7ColorFilterId: {
      // 1.30 cameras lack the register; the number is that of the mosaic the scene renders.
      const uint32_t filter = ColorFilterNumber(m_profile.nBayerPattern);
      // A mosaic without a number among the layouts makes the register unknown too, rather than
      // reading as some wrong layout.
      if (!m_profile.b131 || filter >= kColorFilterCount) return SimResult::kUnknownAddress;
      *value = filter << 24;
      break;
    }
    default:
      return SimResult::kUnknownAddress;
  }
  return SimResult::kOk;
}

// Position, size and packet size are stored without a check, because a new region takes several
// writes and may not fit halfway through. The check comes with the commit.
SimResult SimCamera::WriteFormat7Register(size_t index, uint32_t offset, uint32_t value) {
  Format7Settings& s = m_pending[index];
  switch (offset) {
    case kF7ImagePosition:
      s.nLeft = int32_t(value >> 16);
      s.nTop = int32_t(value & 0xFFFF);
      break;
    case kF7ImageSize:
      s.nWidth = int32_t(value >> 16);
      s.nHeight = int32_t(value & 0xFFFF);
      break;
    case kF7ColorCodingId: {
      const int32_t coding = int32_t(value >> kColorCodingShift);
      if (!(m_profile.format7Modes[index].dwCodingMask >> coding & 1)) return SimResult::kRejected;
      s.nCoding = coding;
      break;
    }
    case kF7BytesPerPacket:
      s.nBytesPerPacket = int32_t(value >> 16);
      break;
    case kF7ValueSetting:  // Setting_1 (bit 30) makes the camera use the values written
      if (value & 1u << 30) {
        // A packet size of 0 means the one written before. If the commit is refused the stream
        // goes on with the old region, and the written values stay in m_pending to be corrected.
        SimResult r = CommitLocked(index, 0);
        if (Succeeded(r)) FollowCommit(index);
        return r;
      }
      break;
    default: {
      uint32_t ignored;
      // The trial read changes nothing, as ReadFormat7Register is const; it only tells whether the
      // register exists.
      return ReadFormat7Register(index, offset, &ignored) == SimResult::kOk
                 ? SimResult::kReadOnly
                 : SimResult::kUnknownAddress;
    }
  }
  return SimResult::kOk;
}

// Not const, because reading the vendor's software trigger changes the count of pending frames.
SimResult SimCamera::ReadTriggerRegister(uint32_t address, uint32_t* value) {
  const CameraProfile& p = m_profile;
  if (!p.bTrigger) return SimResult::kUnknownAddress;
  switch (address) {
    case kRegVendorMode14Times:
      *value = m_dwMode14Times;
      return SimResult::kOk;
    case kRegSoftwareTrigger:
      if (!p.b131 || !p.bSoftwareTrigger) return SimResult::kUnknownAddress;
      *value = m_nTriggerFrames > 0 ? kPresence : 0;  // busy until the frames are out
      return SimResult::kOk;
    case kRegVendorSoftwareTriggerState:
      if (p.b131) return SimResult::kUnknownAddress;
      *value = m_dwVendorTrigger;
      return SimResult::kOk;
    case kRegVendorSoftwareTrigger:
      if (p.b131) return SimResult::kUnknownAddress;
      // The result is dropped: the read succeeds with 0 even when the trigger is off or set to
      // another source.
      FireTrigger(true);  // the read itself fires
      *value = 0;
      return SimResult::kOk;
    default:
      return SimResult::kUnknownAddress;
  }
}

// A trigger mode the camera has, from a source it has.
bool SimCamera::TriggerWordFits(uint32_t value) const {
  const uint32_t mode = TriggerModeOf(value), source = TriggerSourceOf(value);
  // The mode has to be one the camera offers even in a word that turns the trigger off.
  if (!(m_profile.dwTriggerModes >> mode & 1)) return false;
  // On a 1.30 camera the source bits are not checked, since SoftwareSource takes its answer from
  // the vendor's state register there.
  return !m_profile.b131 || source == 0 ||
         (source == kTriggerSourceSoftware && m_profile.bSoftwareTrigger);
}

SimResult SimCamera::WriteTriggerRegister(uint32_t address, uint32_t value) {
  const CameraProfile& p = m_profile;
  if (!p.bTrigger) return SimResult::kUnknownAddress;
  switch (address) {
    case kFeatureControl + kTriggerOffset: {
      if (!TriggerWordFits(value)) return SimResult::kRejected;
      // Compared after masking, so a write that differs only in bits the camera drops leaves the
      // pending triggers alone. A change of any kept bit clears them, the parameter included.
      const uint32_t next = value & kTriggerWordBits;
      if (next != m_dwTriggerMode) m_nTriggerFrames = 0;  // pending triggers belong to the old mode
      m_dwTriggerMode = next;
      return SimResult::kOk;
    }
    case kFeatureControl + kTriggerDelayOffset:
      m_dwTriggerDelay = value & kTriggerDelayBits;
      return SimResult::kOk;
    case kRegVendorMode14Times:
      m_dwMode14Times = value;
      return SimResult::kOk;
    case kRegSoftwareTrigger:
      if (!p.b131 || !p.bSoftwareTrigger) return SimResult::kUnknownAddress;
      // With bit 31 clear the write does nothing and succeeds. With it set, the result tells
      // whether the trigger was on and listening to software.
      return value & kPresence ? FireTrigger(true) : SimResult::kOk;
    case kRegVendorSoftwareTriggerState:
      if (p.b131) return SimResult::kUnknownAddress;
      m_dwVendorTrigger = value;
      return SimResult::kOk;
    case kRegVendorSoftwareTrigger:
      // Read-only, not unknown: WriteLocked would otherwise go on to its trial read, and that read
      // would fire the trigger.
      return p.b131 ? SimResult::kUnknownAddress : SimResult::kReadOnly;
    default:
      return SimResult::kUnknownAddress;
  }
}

// --- features ---

SimResult SimCamera::GetFeature(int32_t id, CameraFeatureRecord* state) {
  std::lock_guard<std::mutex> hold(m_lock);
  // The range of id is tested first, as it indexes the profile's features.
  if (id < 0 || id >= kFeatureSlots || !m_profile.features[id].bPresent || !state)
    return SimResult::kRejected;
  const FeatureSpec& f = m_profile.features[id];
  const FeatureNow& n = m_features[id];
  state->nMinimum = f.nMinimum;
  state->nMaximum = f.nMaximum;
  // White balance packs two values in one, blue in the high half and red in the low: red 640 with
  // blue 410 is 0x019A0280. SetFeature takes it apart the same way.
  state->nValue = id == kFeatureWhiteBalance ? int32_t(PackHalves(n.nValue2, n.nValue)) : n.nValue;
  // The one push flag here says that the feature can do it, while in SetFeature the same flag
  // starts it. The automatic flag says that the mode is on.
  state->dwFlags = (f.bAuto ? FEATURE_FLAG_AUTO_AVAILABLE : 0) | (n.bAuto ? FEATURE_FLAG_AUTO : 0) |
                   (f.bOnePush ? FEATURE_FLAG_ONE_PUSH : 0);
  return SimResult::kOk;
}

SimResult SimCamera::SetFeature(int32_t id, int32_t value, uint32_t flags) {
  std::lock_guard<std::mutex> hold(m_lock);
  const bool balance = id == kFeatureWhiteBalance;
  const int32_t first = balance ? int32_t(uint32_t(value) & 0xFFFF) : value;
  const int32_t second = balance ? int32_t(uint32_t(value) >> 16) : 0;
  SimResult r = SetFeatureLocked(id, first, second, flags);
  LogEntry e(LogEntry::kFeatureSet);
  e.nFeature = id;
  // The value is logged as passed in, with white balance still packed.
  e.dwValue = uint32_t(value);
  e.dwFlags = flags;
  e.result = r;
  Record(e);
  return r;
}

// value2 is the white balance's blue.
SimResult SimCamera::SetFeatureLocked(int32_t id, int32_t value, int32_t value2, uint32_t flags) {
  // Registers and SetFeature both end here, with m_lock held. One push wins over automatic when
  // both flags are set, and either one makes the given value ignored.
  if (id < 0 || id >= kFeatureSlots || !m_profile.features[id].bPresent)
    return SimResult::kRejected;
  const FeatureSpec& f = m_profile.features[id];
  FeatureNow& n = m_features[id];
  if (flags & FEATURE_FLAG_ONE_PUSH) {
    if (!f.bOnePush) return SimResult::kRejected;
    // One push ends automatic mode and leaves the feature manual at its target.
    n.bAuto = false;
    n.nOnePushLeft = kOnePushFrames;
    // Without a stream no frames come to move the value step by step, so the one push would never
    // end; it is finished at once.
    if (!m_bStreaming) CompleteOnePush(n, f);
    return SimResult::kOk;
  }
  if (flags & FEATURE_FLAG_AUTO) {
    if (!f.bAuto) return SimResult::kRejected;
    // The value is left where it is and moves toward the target with the following frames.
    n.bAuto = true;
    n.nOnePushLeft = 0;
    return SimResult::kOk;
  }
  // Both white balance values are checked before either is stored, so a refusal changes neither.
  if (!InRange(f, value) || (id == kFeatureWhiteBalance && !InRange(f, value2)))
    return SimResult::kRejected;
  n.nValue = value;
  if (id == kFeatureWhiteBalance) n.nValue2 = value2;
  // Setting a value by hand ends automatic mode and a one push still under way; otherwise the next
  // frame would move the value away again.
  n.bAuto = false;
  n.nOnePushLeft = 0;
  return SimResult::kOk;
}

void SimCamera::ResetFeatures() {
  for (int32_t id = 0; id < kFeatureSlots; ++id) {
    const FeatureSpec& f = m_profile.features[id];
    // Automatic mode and one push end here too, not just the values.
    m_features[id] = FeatureNow{f.nDefault, f.nDefault2, false, 0};
  }
}

// The camera measures its scene as it would over the frames left: the value reaches the target.
void SimCamera::CompleteOnePush(FeatureNow& n, const FeatureSpec& f) {
  n.nValue = f.nTarget;
  n.nValue2 = f.nTarget2;
  n.nOnePushLeft = 0;
}

void SimCamera::SetStreaming(bool streaming) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bStreaming = streaming;
  // Starting only sets the flag. Stopping also finishes each one push under way, for the reason
  // given in SetFeatureLocked: no more frames will do it.
  if (streaming) return;
  for (int32_t id = 0; id < kFeatureSlots; ++id)
    if (m_features[id].nOnePushLeft > 0) CompleteOnePush(m_features[id], m_profile.features[id]);
}

// Called from AcquireFrame, so features move with frames delivered and not with time. While a
// trigger is awaited they stand still.
void SimCamera::StepFeatures() {
  for (int32_t id = 0; id < kFeatureSlots; ++id) {
    const FeatureSpec& f = m_profile.features[id];
    FeatureNow& n = m_features[id];
    if (!f.bPresent) continue;
    // The division rounds toward zero, yet the last step divides by 1 and lands on the target:
    // from 512 to 640 with 3 frames left goes 554, 597, 640.
    if (n.nOnePushLeft > 0) {
      // An equal share of what is left each frame: at the target on the last one.
      n.nValue += (f.nTarget - n.nValue) / n.nOnePushLeft;
      n.nValue2 += (f.nTarget2 - n.nValue2) / n.nOnePushLeft;
      --n.nOnePushLeft;
    } else if (n.bAuto) {
      // Automatic mode has no end: at the target the value simply stops moving until it is
      // switched off or set.
      n.nValue = StepToward(n.nValue, f.nTarget);
      if (id == kFeatureWhiteBalance) n.nValue2 = StepToward(n.nValue2, f.nTarget2);
    }
  }
}

// --- Format_7 ---

int SimCamera::FindFormat7(int32_t mode) const {
  // A mode's number and its index in format7Modes may differ; the region vectors go by the index.
  // -1 means that the camera lacks the mode.
  for (size_t i = 0; i < m_profile.format7Modes.size(); ++i)
    if (m_profile.format7Modes[i].nMode == mode) return int(i);
  return -1;
}

SimResult SimCamera::SelectFormat7Mode(int32_t coding, int32_t mode) {
  std::lock_guard<std::mutex> hold(m_lock);
  const int index = FindFormat7(mode);
  // The range of coding comes before the shift, which is undefined for a negative count or one of
  // 32 and more.
  if (index < 0 || coding < 0 || coding > 31 ||
      !(m_profile.format7Modes[size_t(index)].dwCodingMask >> coding & 1))
    return SimResult::kRejected;
  // ReadFormat7, WriteFormat7 and CommitFormat7 act on this mode and are refused until one has
  // been selected. The stream does not change here.
  m_nSelected = index;
  Format7Settings& s = m_pending[size_t(index)];
  s.nCoding = coding;
  const Format7Mode& m = m_profile.format7Modes[size_t(index)];
  // Another coding changes the bytes in a frame, and the old packet size may no longer suit them;
  // the largest one then takes its place.
  if (!PacketSizeFits(m, Format7FrameBytes(s), s.nBytesPerPacket))
    s.nBytesPerPacket = MaxBytesPerPacket(m, Format7FrameBytes(s));
  return SimResult::kOk;
}

SimResult SimCamera::ReadFormat7(Format7Record* record) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_nSelected < 0 || !record) return SimResult::kRejected;
  const Format7Mode& m = m_profile.format7Modes[size_t(m_nSelected)];
  // The pending region, so a program reads back what it wrote before committing it.
  const Format7Settings& s = m_pending[size_t(m_nSelected)];
  const int64_t frameBytes = Format7FrameBytes(s);
  record->dwMaxImageSize = PackHalves(m.nMaxWidth, m.nMaxHeight);
  record->dwUnitSize = PackHalves(m.nUnitWidth, m.nUnitHeight);
  record->dwImageSize = PackHalves(s.nWidth, s.nHeight);
  record->dwPacketParameters = PackHalves(m.nUnitBytes, MaxBytesPerPacket(m, frameBytes));
  record->dwBytesPerPacket = uint32_t(s.nBytesPerPacket);
  record->dwLeft = uint32_t(s.nLeft);
  record->dwTop = uint32_t(s.nTop);
  record->dwWidth = uint32_t(s.nWidth);
  record->dwHeight = uint32_t(s.nHeight);
  record->dwBitRate = Format7BitRate(frameBytes, s.nBytesPerPacket);
  record->qwFrameInterval = uint64_t(Format7FrameInterval(frameBytes, s.nBytesPerPacket));
  return SimResult::kOk;
}

// Checks and stores a region without touching the stream; CommitFormat7 puts it into use. The
// coding is not in the record's fields read here and stays as selected.
SimResult SimCamera::WriteFormat7(const Format7Record& record) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_nSelected < 0) return SimResult::kRejected;
  const size_t index = size_t(m_nSelected);
  const Format7Mode& m = m_profile.format7Modes[index];
  // Works on a copy, so a refused region leaves m_pending as it was.
  Format7Settings s = m_pending[index];
  s.nWidth = int32_t(record.dwImageSize >> 16);
  s.nHeight = int32_t(record.dwImageSize & 0xFFFF);
  // Limited while still unsigned: a huge value would otherwise turn negative in the conversion. At
  // 65535 it goes on to the geometry check as an ordinary large number.
  s.nLeft = int32_t(std::min<uint32_t>(record.dwLeft, 0xFFFF));
  s.nTop = int32_t(std::min<uint32_t>(record.dwTop, 0xFFFF));
  s.nBytesPerPacket = int32_t(std::min<uint32_t>(record.dwBytesPerPacket, 0xFFFF));
  SimResult r = SimResult::kRejected;
  if (GeometryFits(m, s)) {
    // A packet size the new region cannot take becomes the largest it can.
    if (!PacketSizeFits(m, Format7FrameBytes(s), s.nBytesPerPacket))
      s.nBytesPerPacket = MaxBytesPerPacket(m, Format7FrameBytes(s));
    m_pending[index] = s;
    r = SimResult::kOk;
  }
  LogEntry e(LogEntry::kFormat7Write);
  // Logs the values tried, so a refused entry shows the region that did not fit.
  e.format = ScalableFormat(index, s);
  e.result = r;
  Record(e);
  return r;
}

SimResult SimCamera::CommitFormat7(const Format7Record& record) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_nSelected < 0) return SimResult::kRejected;
  const size_t index = size_t(m_nSelected);
  // Only the packet size is taken from the record; the region is the one WriteFormat7 stored.
  SimResult r = CommitLocked(index, int32_t(std::min<uint32_t>(record.dwBytesPerPacket, 0xFFFF)));
  LogEntry e(LogEntry::kFormat7Commit);
  // On a refusal this is the last good region, not the one refused.
  e.format = ScalableFormat(index, m_format7[index]);
  e.result = r;
  // Recorded before the stream follows, so the log has the commit first and the format change it
  // caused after it.
  Record(e);
  if (Succeeded(r)) FollowCommit(index);
  return r;
}

// The region last written and this packet size (0: the one last written) become the mode's.
// A region or packet the camera cannot stream is refused and the mode keeps the last good one.
SimResult SimCamera::CommitLocked(size_t index, int32_t bytesPerPacket) {
  const Format7Mode& m = m_profile.format7Modes[index];
  Format7Settings s = m_pending[index];
  if (bytesPerPacket > 0) s.nBytesPerPacket = bytesPerPacket;
  if (!GeometryFits(m, s) || !PacketSizeFits(m, Format7FrameBytes(s), s.nBytesPerPacket)) {
    // The flag is what bit 23 of the setting register reports to programs that work through
    // registers.
    m_format7Error[index] = true;
    return SimResult::kRejected;
  }
  m_format7Error[index] = false;
  // The packet size given may differ from the pending one, so both copies take the accepted
  // settings.
  m_format7[index] = m_pending[index] = s;
  return SimResult::kOk;
}

// After a commit: the stream follows when it is in this mode.
void SimCamera::FollowCommit(size_t index) {
  // A commit in a mode that is not streaming is only kept, for the time when the stream enters
  // that mode.
  if (m_format.nFormat7Mode == m_profile.format7Modes[index].nMode)
    ApplyFormat(ScalableFormat(index, m_format7[index]));
}

// --- formats ---

StreamFormat SimCamera::FixedFormat(size_t modeIndex, int32_t rate) const {
  const FixedMode& m = m_profile.fixedModes[modeIndex];
  StreamFormat f;
  f.nKind = m.nKind;
  f.nWidth = m.nWidth;
  f.nHeight = m.nHeight;
  // Intervals are in units of 100 ns, so 30 frames/s is about 333333.
  f.llFrameInterval = RateInterval(rate, m_profile.bIntervalsRoundedUp);
  // The bus carries the camera's count of bytes; the sample holds the rows as the core reads
  // them.
  f.dwFrameBytes =
      uint32_t(tarvik::FrameBytes(m.nKind, m.nWidth, m.nHeight, tarvik::RowLayout::kPadded));
  f.dwBitRate =
      uint32_t(tarvik::InputSize(m.nKind, m.nWidth, m.nHeight) * 8 * 10000000 / f.llFrameInterval);
  f.nIidcFormat = m.nFormat;
  f.dwModeWord = m.dwModeWord;
  f.nRate = rate;
  return f;
}

StreamFormat SimCamera::ScalableFormat(size_t modeIndex, const Format7Settings& s) const {
  // Packets carry the camera's count of bytes; the sample holds the rows as the core reads them.
  const int64_t frameBytes = std::max<int64_t>(Format7FrameBytes(s), 0);
  // Also used to describe refused regions for the log, so it has to cope with sizes that give no
  // valid byte count; those are held at 0.
  StreamFormat f;
  f.nKind = iidc::KindOfColorCoding(s.nCoding);
  f.nWidth = s.nWidth;
  f.nHeight = s.nHeight;
  f.llFrameInterval = Format7FrameInterval(frameBytes, s.nBytesPerPacket);
  f.dwBitRate = Format7BitRate(frameBytes, s.nBytesPerPacket);
  f.dwFrameBytes = uint32_t(std::max<int64_t>(
      tarvik::FrameBytes(f.nKind, f.nWidth, f.nHeight, tarvik::RowLayout::kPadded), 0));
  f.nIidcFormat = int32_t(kFormat7);
  f.dwModeWord = NumberWord(uint32_t(m_profile.format7Modes[modeIndex].nMode));
  // Format_7 has no rate number. Keeping the stream's present one leaves the rate ready for a
  // return to a fixed mode, and keeps the comparison in ApplyFormat from seeing a difference in
  // it.
  f.nRate = m_format.nRate;
  f.nFormat7Mode = m_profile.format7Modes[modeIndex].nMode;
  f.nColorCoding = s.nCoding;
  f.nLeft = s.nLeft;
  f.nTop = s.nTop;
  f.nBytesPerPacket = s.nBytesPerPacket;
  return f;
}

void SimCamera::ApplyFormat(const StreamFormat& format) {
  // The registers are set before the test for a change: they may hold a combination that named no
  // mode, and must agree with the stream again even when the format is the same.
  m_dwModeReg = format.dwModeWord;
  m_dwFormatReg = NumberWord(uint32_t(format.nIidcFormat));
  if (format.nIidcFormat != int32_t(kFormat7)) m_dwRateReg = NumberWord(uint32_t(format.nRate));
  if (format == m_format) return;
  m_format = format;
  LogEntry e(LogEntry::kFormatChange);
  e.format = format;
  Record(e);
}

// Rate, mode and format registers that name a mode the camera offers switch the stream to it;
// other combinations wait for the next write.
void SimCamera::FollowFormatRegisters() {
  // Each write is judged alone, so the stream may pass through a mode on the way. On the 1.30
  // profile, starting in format 0 mode 3, writing format 1 names no offered mode and nothing
  // happens; writing mode 2 then switches, if that mode has the rate.
  const int32_t format = int32_t(NumberOf(m_dwFormatReg)), rate = int32_t(NumberOf(m_dwRateReg));
  if (format == int32_t(kFormat7)) {
    const int index = FindFormat7(int32_t(NumberOf(m_dwModeReg)));
    // Takes the committed region; values written but not committed do not reach the stream this
    // way.
    if (index >= 0) ApplyFormat(ScalableFormat(size_t(index), m_format7[size_t(index)]));
    return;
  }
  for (size_t i = 0; i < m_profile.fixedModes.size(); ++i) {
    const FixedMode& m = m_profile.fixedModes[i];
    // The mode register is compared as a whole word, which is how vendor modes are told from
    // numbered ones. The first match wins.
    if (m.nFormat == format && m.dwModeWord == m_dwModeReg && (m.dwRateMask >> rate & 1)) {
      ApplyFormat(FixedFormat(i, rate));
      return;
    }
  }
}

namespace {

// Where a kind's capabilities are listed: those capture programs read well first (mono, 4:2:2
// and RGB24 have a FOURCC or layout they know), then those some can only copy or not read.
int ListRank(tarvik::InputKind kind) {
  static const tarvik::InputKind kOrder[] = {tarvik::kY800, tarvik::kY422, tarvik::kRGB24,
                                             tarvik::kY411, tarvik::kY160, tarvik::kY444};
  // A kind missing from the order ranks 6, after the listed ones.
  int rank = 0;
  while (rank < 6 && kOrder[rank] != kind) ++rank;
  return rank;
}

std::string RateText(int64_t interval) {
  char text[32];
  // Turns 100 ns units into frames per second: 333333 gives "30.00". An interval of 0 or less
  // gives "0.00" instead of a division by zero.
  std::snprintf(text, sizeof text, "%.2f", interval > 0 ? 1e7 / double(interval) : 0.0);
  return text;
}

std::string SizeText(tarvik::InputKind kind, int32_t w, int32_t h) {
  return std::string(tarvik::KindName(kind)) + " " + std::to_string(w) + "x" + std::to_string(h);
}

void Say(std::string* why, const std::string& text) {
  // Callers that do not want the reason pass null.
  if (why) *why = text;
}

}  // namespace

bool SimCamera::ListedFirst(const StreamCapability& c) const {
  const StreamFormat& f = m_listedFirst;
  // A Format_7 capability carries its mode number in nMinCroppingCy and its coding in
  // nMinCroppingCx, as Capabilities fills them in.
  if (c.bFormat7)
    return f.nFormat7Mode >= 0 && c.nMinCroppingCy == f.nFormat7Mode &&
           c.nMinCroppingCx == f.nColorCoding;
  return f.nFormat7Mode < 0 && c.format.nIidcFormat == f.nIidcFormat &&
         c.format.dwModeWord == f.dwModeWord;
}

std::vector<StreamCapability> SimCamera::Capabilities() {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<StreamCapability> caps;
  for (size_t i = 0; i < m_profile.fixedModes.size(); ++i) {
    const FixedMode& m = m_profile.fixedModes[i];
    int32_t lowest = 0, highest = 0;
    for (int32_t r = 0; r < 8; ++r) {
      if (!(m.dwRateMask >> r & 1)) continue;
      // True for the lowest rate only, when no bit below r is set. A mask of 0b0110 gives lowest 1
      // and highest 2.
      if (!(m.dwRateMask & ((1u << r) - 1))) lowest = r;
      highest = r;
    }
    const bool current = m_format.nIidcFormat == m.nFormat && m_format.dwModeWord == m.dwModeWord;
    StreamCapability c;
    c.nMinCroppingCx = c.nMaxCroppingCx = c.nMinOutputCx = c.nMaxOutputCx = m.nWidth;
    c.nMinCroppingCy = c.nMaxCroppingCy = c.nMinOutputCy = c.nMaxOutputCy = m.nHeight;
    // Truncated whatever the driver streams: a program's 10^7 / rate (ffmpeg compares exactly)
    // is then inside the range for every rate offered.
    c.llMinFrameInterval = RateInterval(highest, false);
    c.llMaxFrameInterval = RateInterval(lowest, false);
    // The mode now streaming shows its actual rate, the others their fastest.
    c.format = current ? m_format : FixedFormat(i, highest);
    c.dwMaxBitsPerSecond = FixedFormat(i, highest).dwBitRate;
    c.dwMinBitsPerSecond = FixedFormat(i, lowest).dwBitRate;
    caps.push_back(c);
  }
  for (size_t i = 0; i < m_profile.format7Modes.size(); ++i) {
    const Format7Mode& m = m_profile.format7Modes[i];
    // One entry per mode and coding, so a mode with two codings is listed twice.
    for (int32_t coding = 0; coding < 32; ++coding) {
      if (!(m.dwCodingMask >> coding & 1)) continue;
      // A copy with another coding, for the listing only; the mode's own settings stay as they
      // are.
      Format7Settings s = m_format7[i];
      s.nCoding = coding;
      const int64_t frameBytes = Format7FrameBytes(s);
      if (!PacketSizeFits(m, frameBytes, s.nBytesPerPacket))
        s.nBytesPerPacket = MaxBytesPerPacket(m, frameBytes);
      StreamCapability c;
      c.bFormat7 = true;
      c.nMinCroppingCx = coding;
      c.nMinCroppingCy = m.nMode;
      c.nMaxCroppingCx = c.nMaxOutputCx = m.nMaxWidth;
      c.nMaxCroppingCy = c.nMaxOutputCy = m.nMaxHeight;
      c.nCropGranularityX = c.nOutputGranularityX = c.nMinOutputCx = m.nUnitWidth;
      c.nCropGranularityY = c.nOutputGranularityY = c.nMinOutputCy = m.nUnitHeight;
      // Over every size: the smallest region at its largest packet is the fastest, the whole
      // sensor at the smallest packet the slowest.
      const int64_t smallest = Format7FrameBytes({coding, 0, 0, m.nUnitWidth, m.nUnitHeight, 0});
      const int64_t whole = Format7FrameBytes({coding, 0, 0, m.nMaxWidth, m.nMaxHeight, 0});
      c.llMinFrameInterval = Format7FrameInterval(smallest, MaxBytesPerPacket(m, smallest));
      c.llMaxFrameInterval = Format7FrameInterval(whole, m.nUnitBytes);
      // The bit rate limits pair size and packet the other way round from the intervals above: the
      // most bits come from the whole sensor at its largest packet, the fewest from the smallest
      // region at the smallest packet.
      c.dwMaxBitsPerSecond = Format7BitRate(whole, MaxBytesPerPacket(m, whole));
      c.dwMinBitsPerSecond = Format7BitRate(smallest, m.nUnitBytes);
      // The region set, with no rate: a program that changes only the size and hands the type
      // back asks for no rate, and gets the new region at the mode's packet size.
      c.format = ScalableFormat(i, s);
      c.format.llFrameInterval = 0;
      caps.push_back(c);
    }
  }
  // A stable sort, so modes of the same rank stay in the profile's order. The starting mode gets
  // -1 and goes before the rest.
  std::stable_sort(caps.begin(), caps.end(),
                   [this](const StreamCapability& a, const StreamCapability& b) {
                     const int ra = ListedFirst(a) ? -1 : ListRank(a.format.nKind);
                     const int rb = ListedFirst(b) ? -1 : ListRank(b.format.nKind);
                     return ra < rb;
                   });
  return caps;
}

StreamFormat SimCamera::CurrentFormat() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_format;
}

SimResult SimCamera::SetFormat(const FormatRequest& request, bool bFormat7, std::string* why) {
  std::lock_guard<std::mutex> hold(m_lock);
  FormatPlan plan;
  // Planning and applying happen under one lock, and planning changes nothing, so a refused
  // request leaves the camera as it was.
  const SimResult r = PlanFormat(request, bFormat7, &plan, why);
  if (!Succeeded(r)) return r;
  if (!plan.bFormat7) {
    ApplyFormat(FixedFormat(plan.index, plan.rate));
  } else {
    // Pending settings are replaced too, so a region written earlier but not committed is lost
    // when a Format_7 request succeeds.
    m_format7[plan.index] = m_pending[plan.index] = plan.settings;
    ApplyFormat(ScalableFormat(plan.index, plan.settings));
  }
  return r;
}

// Answers as SetFormat would at this moment, without changing the stream. The answer can differ
// later, since the plan depends on the selected mode and the current regions.
SimResult SimCamera::CheckFormat(const FormatRequest& request, bool bFormat7, std::string* why) {
  std::lock_guard<std::mutex> hold(m_lock);
  FormatPlan plan;
  return PlanFormat(request, bFormat7, &plan, why);
}

// A request that names no Format_7 mode goes to the fixed mode of its kind and size, and
// only when there is none to a Format_7 mode.
SimResult SimCamera::PlanFormat(const FormatRequest& request, bool bFormat7, FormatPlan* plan,
                                std::string* why) const {
  if (!bFormat7) {
    // Once a fixed mode has the kind and size, its answer is final: a rate it refuses is not tried
    // in Format_7.
    for (const FixedMode& m : m_profile.fixedModes)
      if (m.nKind == request.nKind && m.nWidth == request.nWidth && m.nHeight == request.nHeight)
        return PlanFixedFormat(request, plan, why);
  }
  return PlanScalableFormat(request, plan, why);
}

SimResult SimCamera::PlanFixedFormat(const FormatRequest& q, FormatPlan* plan,
                                     std::string* why) const {
  for (size_t i = 0; i < m_profile.fixedModes.size(); ++i) {
    const FixedMode& m = m_profile.fixedModes[i];
    if (m.nKind != q.nKind || m.nWidth != q.nWidth || m.nHeight != q.nHeight) continue;
    int32_t rate = -1, slowest = -1;
    for (int32_t r = 0; r < 8; ++r) {
      if (!(m.dwRateMask >> r & 1)) continue;
      if (slowest < 0) slowest = r;
      rate = r;  // the fastest
    }
    // No interval asked for: a mode that is already streaming keeps its rate, another starts at
    // its fastest.
    if (q.llFrameInterval <= 0) {
      const bool same = m_format.nIidcFormat == m.nFormat && m_format.dwModeWord == m.dwModeWord;
      if (same && (m.dwRateMask >> m_format.nRate & 1)) rate = m_format.nRate;
    } else {
      const int32_t fastest = rate;
      // The rounding passed here matches the intervals that FixedFormat reports, so an interval
      // the camera gave out finds its own rate again. A negative result means that no offered rate
      // is near enough.
      rate = NearestRate(m.dwRateMask, q.llFrameInterval, m_profile.bIntervalsRoundedUp);
      if (rate < 0)
        Say(why, SizeText(q.nKind, q.nWidth, q.nHeight) + " streams " +
                     RateText(RateInterval(slowest, false)) + " to " +
                     RateText(RateInterval(fastest, false)) + " frames/s, not " +
                     RateText(q.llFrameInterval));
    }
    if (rate < 0) return SimResult::kRejected;
    plan->bFormat7 = false;
    plan->index = i;
    plan->rate = rate;
    return SimResult::kOk;
  }
  Say(why, "no mode streams " + SizeText(q.nKind, q.nWidth, q.nHeight));
  return SimResult::kRejected;
}

// A Format_7 mode that offers the kind and can take the size at the rate: the mode selected
// last, then the one streaming, then the others in order. A new size keeps the region's
// position when it still fits. An interval sets the packet size: the smallest whose frames
// come at least that often (a rate up to 1 % beyond what the bus carries counts as its top);
// no interval keeps the packet size the mode has.
SimResult SimCamera::PlanScalableFormat(const FormatRequest& q, FormatPlan* plan,
                                        std::string* why) const {
  const std::string what = SizeText(q.nKind, q.nWidth, q.nHeight);
  const int32_t coding = iidc::ColorCodingOf(q.nKind);
  // The same index can come up more than once. That is harmless, as trying a mode again gives the
  // same answer.
  std::vector<size_t> order;
  if (m_nSelected >= 0) order.push_back(size_t(m_nSelected));
  const int streaming = FindFormat7(m_format.nFormat7Mode);
  if (streaming >= 0) order.push_back(size_t(streaming));
  for (size_t i = 0; i < m_profile.format7Modes.size(); ++i) order.push_back(i);
  std::string reason = "no mode streams " + what;
  bool sized = false;  // a mode took the size; only the rate was too high
  for (size_t i : order) {
    const Format7Mode& m = m_profile.format7Modes[i];
    if (coding < 0 || !(m.dwCodingMask >> coding & 1)) continue;
    Format7Settings s = m_format7[i];
    s.nCoding = coding;
    s.nWidth = q.nWidth;
    s.nHeight = q.nHeight;
    // The committed position is tried first. A region at left 800 in a mode 1600 wide would end at
    // 1824 with a width of 1024, so it moves to the origin; if it does not fit there either, the
    // mode is passed over.
    if (!GeometryFits(m, s)) s.nLeft = s.nTop = 0;
    if (!GeometryFits(m, s)) {
      // Keeps the message about the rate when an earlier mode took the size, as that one is closer
      // to what was asked.
      if (!sized) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "%s is no region of Format_7 mode %d (%dx%d in units of %dx%d)", what.c_str(),
                      int(m.nMode), int(m.nMaxWidth), int(m.nMaxHeight), int(m.nUnitWidth),
                      int(m.nUnitHeight));
        reason = text;
      }
      continue;
    }
    const int64_t frameBytes = Format7FrameBytes(s);
    const int64_t fastest = Format7FrameInterval(frameBytes, MaxBytesPerPacket(m, frameBytes));
    if (q.llFrameInterval > 0) {
      // Whole-number form of the 1 % allowance: with a fastest interval of 100000, 99000 is
      // accepted and 98999 refused. A refusal goes on to the next mode, which may have larger
      // packets.
      if (q.llFrameInterval * 100 < fastest * 99) {
        reason = "the bus carries " + what + " at " + RateText(fastest) +
                 " frames/s at most, not " + RateText(q.llFrameInterval);
        sized = true;
        continue;
      }
      s.nBytesPerPacket = BytesPerPacketFor(m, frameBytes, q.llFrameInterval);
    } else if (!PacketSizeFits(m, frameBytes, s.nBytesPerPacket)) {
      s.nBytesPerPacket = MaxBytesPerPacket(m, frameBytes);
    }
    plan->bFormat7 = true;
    plan->index = i;
    plan->settings = s;
    return SimResult::kOk;
  }
  Say(why, reason);
  return SimResult::kRejected;
}

// --- trigger and frames ---

bool SimCamera::TriggerOn() const { return m_profile.bTrigger && (m_dwTriggerMode & kTriggerOn); }

// Where a trigger is expected from: a 1.31 camera has it in the trigger word, a 1.30 camera in a
// bit of the vendor's state register.
bool SimCamera::SoftwareSource() const {
  return m_profile.b131 ? TriggerSourceOf(m_dwTriggerMode) == kTriggerSourceSoftware
                        : (m_dwVendorTrigger & kVendorSoftwareTriggerBit) != 0;
}

// Mode 14 takes its parameter's number of frames per trigger, mode 15 likewise; the others one.
SimResult SimCamera::FireTrigger(bool software) {
  // A trigger from the source that is not selected is refused, so software cannot fire a camera
  // waiting for its external input, nor the other way round.
  if (!TriggerOn() || software != SoftwareSource()) return SimResult::kNoTrigger;
  const uint32_t mode = TriggerModeOf(m_dwTriggerMode);
  const int parameter = int(TriggerParameterOf(m_dwTriggerMode));
  // A parameter of 0 in modes 14 and 15 still gives one frame.
  const int frames = mode == 14 || mode == 15 ? std::max(1, parameter) : 1;
  // Frames add up when triggers come faster than frames are taken, to 4095 at most: 4090 pending
  // and 10 more make 4095.
  m_nTriggerFrames = std::min(m_nTriggerFrames + frames, 0xFFF);
  return SimResult::kOk;
}

SimResult SimCamera::FireExternalTrigger() {
  std::lock_guard<std::mutex> hold(m_lock);
  return FireTrigger(false);
}

// Decides whether a frame is due. False means that the trigger is on and no frames are pending;
// nothing has changed then, and the caller can ask again.
bool SimCamera::AcquireFrame() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (TriggerOn()) {
    if (m_nTriggerFrames == 0) return false;
    --m_nTriggerFrames;
  }
  // Features move before the picture is made, so this frame already shows the new values.
  StepFeatures();
  return true;
}

size_t SimCamera::RenderFrame(uint8_t* dst, size_t bytes, uint64_t frameNumber,
                              StreamFormat* rendered) {
  if (m_playback) {
    // CurrentFormat takes m_lock itself, so the lock must not be held here. Recorded frames are
    // passed on as they are, without the features having any effect.
    if (rendered) *rendered = CurrentFormat();
    return m_playback->Frame(frameNumber, dst, bytes);
  }
  SceneParams p;
  {
    // The lock covers only the copying of settings. Rendering runs after it is released, so
    // register access does not wait for a picture, and a change made meanwhile shows in the next
    // frame.
    std::lock_guard<std::mutex> hold(m_lock);
    const StreamFormat& f = m_format;
    // The caller gets the format this very frame is made in, which a separate call to
    // CurrentFormat could miss if the stream changed in between.
    if (rendered) *rendered = f;
    p.nKind = f.nKind;
    p.nWidth = f.nWidth;
    p.nHeight = f.nHeight;
    const int index = FindFormat7(f.nFormat7Mode);
    // A Format_7 frame is a window on the mode's whole sensor area, while a fixed mode shows the
    // whole scene at its own size.
    if (f.nIidcFormat == int32_t(kFormat7) && index >= 0) {
      p.nSensorWidth = m_profile.format7Modes[size_t(index)].nMaxWidth;
      p.nSensorHeight = m_profile.format7Modes[size_t(index)].nMaxHeight;
      p.nLeft = f.nLeft;
      p.nTop = f.nTop;
    } else {
      p.nSensorWidth = f.nWidth;
      p.nSensorHeight = f.nHeight;
    }
    p.nBayerPattern = m_profile.nBayerPattern;
    // An absent feature has no meaningful stored value, as its specification is all zeros; a
    // shutter of 0, for one, would make the picture black. The neutral value stands in.
    auto value = [&](int32_t id, int32_t neutral) {
      return m_profile.features[id].bPresent ? m_features[id].nValue : neutral;
    };
    p.nBrightness = value(kFeatureBrightness, kNeutralBrightness);
    p.nShutter = value(kFeatureShutter, kNeutralShutter);
    p.nGain = value(kFeatureGain, kNeutralGain);
    p.nRed = value(kFeatureWhiteBalance, kNeutralWhiteBalance);
    p.nBlue = m_profile.features[kFeatureWhiteBalance].bPresent
                  ? m_features[kFeatureWhiteBalance].nValue2
                  : kNeutralWhiteBalance;
    p.nHue = value(kFeatureHue, kNeutralHue);
    p.nSaturation = value(kFeatureSaturation, kNeutralSaturation);
    p.nGamma = value(kFeatureGamma, kNeutralGamma);
    p.nZoom = value(kFeatureZoom, kNeutralZoom);
    p.nPan = value(kFeaturePan, kNeutralPanTilt);
    p.nTilt = value(kFeatureTilt, kNeutralPanTilt);
  }
  return RenderScene(p, frameNumber, dst, bytes);
}

// --- memory channels and log ---

SimCamera::Settings SimCamera::Snapshot() const {
  Settings s;
  std::copy(std::begin(m_features), std::end(m_features), std::begin(s.features));
  // A one push under way is not saved as such: the channel keeps the value reached so far, so
  // loading it does not start the move again.
  for (FeatureNow& f : s.features) f.nOnePushLeft = 0;
  // Committed regions only; what was written without a commit is not saved.
  s.format7 = m_format7;
  s.format = m_format;
  s.dwTriggerMode = m_dwTriggerMode;
  s.dwTriggerDelay = m_dwTriggerDelay;
  s.dwMode14Times = m_dwMode14Times;
  return s;
}

void SimCamera::Restore(const Settings& s) {
  std::copy(std::begin(s.features), std::end(s.features), std::begin(m_features));
  // Both copies are replaced, so uncommitted writes do not outlive a change of channel.
  m_format7 = m_pending = s.format7;
  m_dwTriggerMode = s.dwTriggerMode;
  m_dwTriggerDelay = s.dwTriggerDelay;
  m_dwMode14Times = s.dwMode14Times;
  // Triggers fired under the old settings must not release frames under the new ones.
  m_nTriggerFrames = 0;
  // Last, after regions and trigger are in place. It aligns the format registers and logs a change
  // when the stream's format really differs.
  ApplyFormat(s.format);
}

// The log keeps the latest kMaxLogEntries entries.
void SimCamera::Record(const LogEntry& e) {
  // The oldest entry goes first, so once the log is full the index of each remaining entry drops
  // by one with every new one.
  if (m_log.size() >= kMaxLogEntries) m_log.erase(m_log.begin());
  m_log.push_back(e);
}

// A copy, so the caller can go through it while the camera goes on logging.
std::vector<LogEntry> SimCamera::Log() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_log;
}

size_t SimCamera::LogCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_log.size();
}

std::optional<LogEntry> SimCamera::LogEntryAt(size_t index) {
  std::lock_guard<std::mutex> hold(m_lock);
  // The log may have been cleared since the caller asked for LogCount, as each call locks on its
  // own. An index past the end gives nothing rather than an error.
  if (index >= m_log.size()) return std::nullopt;
  return m_log[index];
}

void SimCamera::ClearLog() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_log.clear();
}

}  // namespace simcam
