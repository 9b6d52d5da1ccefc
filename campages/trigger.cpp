/*
 * Translates between the camera's trigger registers and what the page shows and accepts. At
 * activation the inquiry word becomes the mode lists, and the mode register then picks the kind
 * and the selection from them. In the other direction, edit texts are parsed and packed into
 * register words, with the trigger mode register written last. The camera version decides where
 * the software source is kept: a vendor register on 1.30, a field of the trigger mode register on
 * 1.31.
 */
#include "trigger.h"

#include <iterator>

#include "iidc_registers.h"
#include "messages.h"
#include "text_number.h"

namespace campages {

namespace {

using namespace iidc;

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool TakesParameter(uint32_t mode) { return mode != 0 && mode != 1; }

// Masks both fields, so an oversized mode or parameter loses its high bits instead of spilling
// into its neighbours. ExternalTriggerOff relies on this, as it checks no ranges.
uint32_t ModeWord(uint32_t base, uint32_t mode, uint32_t parameter) {
  return base | (mode << kTriggerModeShift & kTriggerModeMask) |
         (parameter & kTriggerParameterMask);
}

constexpr uint32_t kExternalOn = kTriggerPresence | kTriggerOn;  // 0x82000000
constexpr uint32_t kSoftwareSource = kTriggerSourceSoftware << kTriggerSourceShift;

}  // namespace

CameraVersion DetectCameraVersion(RegisterBus& bus) {
  return bus.ReadRegister(kRegVendorVersionProbe) != 0 ? CameraVersion::k131 : CameraVersion::k130;
}

TriggerModeLists BuildTriggerModeLists(uint32_t inquiry) {
  TriggerModeLists lists;
  // Modes are listed only when bit 23 or bit 15 (mode 0) is set.
  if (!(inquiry & (kTriggerInquiryPresent | TriggerInquiryModeBit(0)))) return lists;
  // Modes 6 to 13 are left out even if the inquiry word has their bits set.
  static constexpr uint32_t modes[] = {0, 1, 2, 3, 4, 5, 14, 15};
  static_assert(std::size(modes) <= kMaxExternalModes, "every mode offered fits the list");
  for (uint32_t mode : modes) {
    if (!(inquiry & TriggerInquiryModeBit(int(mode)))) continue;
    // The index is the list size before the push, so it differs from the mode number once modes
    // are skipped: a camera with modes 0, 1 and 15 gets indexes 0, 1 and 2.
    lists.external.push_back({"mode " + std::to_string(mode), mode, int(lists.external.size())});
    if (mode == 15) lists.mode15 = true;
  }
  lists.software.push_back({"mode 0", 0, 0});
  if (lists.mode15) lists.software.push_back({"mode 15", 15, 1});
  return lists;
}

int IndexOfTriggerMode(const std::vector<TriggerModeEntry>& list, uint32_t mode) {
  for (const TriggerModeEntry& e : list)
    if (e.mode == mode) return e.index;
  return 0;
}

TriggerSetup ReadTriggerSetup(RegisterBus& bus, CameraVersion version) {
  TriggerSetup setup;
  if (!(bus.ReadRegister(kRegFeatureInquiry) & kFeatureInquiryTrigger)) return setup;
  setup.present = true;
  const uint32_t t = bus.ReadRegister(kRegTriggerInquiry);
  // The inquiry's software bit counts only for 1.31; a 1.30 camera is taken to have the software
  // trigger.
  setup.softwareAvailable = version == CameraVersion::k130 || (t & kTriggerInquirySoftware) != 0;
  setup.lists = BuildTriggerModeLists(t);
  const uint32_t m = bus.ReadRegister(kRegTriggerMode);
  // With the trigger off, the kind stays kOff, but the lists are already filled for the page to
  // offer.
  if (!TriggerIsOn(m)) return setup;
  const bool software =
      version == CameraVersion::k131
          ? TriggerSourceOf(m) == kTriggerSourceSoftware
          : (bus.ReadRegister(kRegVendorSoftwareTriggerState) & kVendorSoftwareTriggerBit) != 0;
  if (software) {
    setup.kind = TriggerKind::kSoftware;
    if (version == CameraVersion::k131) {
      setup.softwareListShown = true;
      // The software list knows only modes 0 and 15, so another mode found in the register is
      // shown as mode 0.
      const uint32_t mode = TriggerModeOf(m) == 15 ? 15 : 0;
      setup.selection = IndexOfTriggerMode(setup.lists.software, mode);
      setup.parameterShown = true;
      setup.parameter = int32_t(TriggerParameterOf(m));
    }
    return setup;
  }
  setup.kind = TriggerKind::kExternal;
  setup.selection = IndexOfTriggerMode(setup.lists.external, TriggerModeOf(m));
  if (version == CameraVersion::k131 && TriggerModeOf(m) == 14) {
    const uint32_t r = bus.ReadRegister(kRegVendorMode14Times);
    setup.timesShown = true;
    setup.exposure = int32_t(LowHalf(r));
    setup.interval = int32_t(HighHalf(r));
  }
  setup.parameterShown = true;
  setup.parameter = int32_t(TriggerParameterOf(bus.ReadRegister(kRegTriggerMode)));
  return setup;
}

// External modes 0 and 1 and software mode 0 fall through to the defaults: all edits disabled and
// the caption untouched.
TriggerEdits TriggerModeEdits(TriggerKind kind, uint32_t mode) {
  TriggerEdits edits;
  if (kind == TriggerKind::kExternal) {
    if (mode == 14) {
      edits = {true, true, true, "# of image"};
    } else if (TakesParameter(mode)) {
      edits = {true, false, false, "Parameter"};
    }
  } else if (kind == TriggerKind::kSoftware && mode == 15) {
    edits = {true, false, false, "Parameter"};
  }
  return edits;
}

const char* EnableExternalTrigger(RegisterBus& bus, CameraVersion version, uint32_t mode,
                                  const TriggerTexts& texts) {
  // ParseDecimal gives 0 for empty text and saturates huge numbers, so the ranges below refuse
  // both. Modes 0 and 1 ignore the edits and send parameter 0.
  int32_t parameter = 0, exposure = 0, interval = 0;
  if (mode == 14) {
    parameter = ParseDecimal(texts.parameter);
    exposure = ParseDecimal(texts.exposure);
    interval = ParseDecimal(texts.interval);
    if (!InRange(parameter, 1, 15)) return kMsgImageCountRange;
    if (!InRange(exposure, 1, 64000)) return kMsgExposureRange;
    if (!InRange(interval, 1, 64000)) return kMsgIntervalRange;
  } else if (TakesParameter(mode)) {
    parameter = ParseDecimal(texts.parameter);
    if (!InRange(parameter, 2, 255)) return kMsgParameterRange;
  }
  // ReadTriggerSetup tells software from external on a 1.30 camera by this register, so the
  // trigger mode word alone would not record the choice.
  if (version == CameraVersion::k130)
    bus.WriteRegister(kRegVendorSoftwareTriggerState, kVendorExternalTriggerWord);
  bus.WriteRegister(kRegTriggerDelay, kTriggerDelayWord);
  // The times go out before the mode word that switches the trigger on.
  if (mode == 14)
    bus.WriteRegister(kRegVendorMode14Times,
                      Mode14TimesWord(uint32_t(exposure), uint32_t(interval)));
  bus.WriteRegister(kRegTriggerMode, ModeWord(kExternalOn, mode, uint32_t(parameter)));
  return nullptr;
}

const char* EnableSoftwareTrigger(RegisterBus& bus, CameraVersion version, uint32_t mode,
                                  const std::string& parameterText) {
  int32_t parameter = 0;
  if (mode == 15) {
    parameter = ParseDecimal(parameterText);
    if (!InRange(parameter, 2, 255)) return kMsgParameterRange;
  }
  if (version == CameraVersion::k130) {
    // Reading first and setting one bit keeps the register's other bits.
    const uint32_t state = bus.ReadRegister(kRegVendorSoftwareTriggerState);
    bus.WriteRegister(kRegVendorSoftwareTriggerState, state | kVendorSoftwareTriggerBit);
  } else {
    bus.WriteRegister(kRegTriggerDelay, kTriggerDelayWord);
  }
  bus.WriteRegister(kRegTriggerMode,
                    ModeWord(kExternalOn | kSoftwareSource, mode, uint32_t(parameter)));
  return nullptr;
}

// Writes the mode word without the on bit. Nothing is refused here: a parameter text of -1 becomes
// 0xffffffff, and ModeWord keeps just the bits of the parameter field.
void ExternalTriggerOff(RegisterBus& bus, uint32_t mode, const TriggerTexts& texts) {
  bus.WriteRegister(kRegTriggerDelay, kTriggerDelayWord);
  uint32_t parameter = 0;
  if (TakesParameter(mode)) {
    parameter = uint32_t(ParseDecimal(texts.parameter));
    if (mode == 14)
      bus.WriteRegister(kRegVendorMode14Times,
                        Mode14TimesWord(uint32_t(ParseDecimal(texts.exposure)),
                                        uint32_t(ParseDecimal(texts.interval))));
  }
  bus.WriteRegister(kRegTriggerMode, ModeWord(kTriggerPresence, mode, parameter));
}

void SoftwareTriggerOff(RegisterBus& bus) {
  bus.WriteRegister(kRegTriggerDelay, kTriggerDelayWord);
  // The source field stays on software; mode and parameter go out as 0.
  bus.WriteRegister(kRegTriggerMode, kTriggerPresence | kSoftwareSource);
}

void FireSoftwareTrigger(RegisterBus& bus, CameraVersion version) {
  if (version == CameraVersion::k130) {
    bus.ReadRegister(kRegVendorSoftwareTrigger);  // the read itself fires it
    return;
  }
  // A non-zero value means the camera is not ready; the request is then dropped, with no retry and
  // no report to the caller.
  if (bus.ReadRegister(kRegSoftwareTrigger) == 0)
    bus.WriteRegister(kRegSoftwareTrigger, kSoftwareTriggerWord);
}

}  // namespace campages
