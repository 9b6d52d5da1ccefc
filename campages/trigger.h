// The camera control page's trigger logic: camera version, trigger-mode lists from the
// inquiry, the state found at activation, the checks and the register words of each action.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera_bus.h"

namespace campages {

enum class CameraVersion { k130, k131 };
// Reads the vendor probe: non-zero is a 1.31 camera.
CameraVersion DetectCameraVersion(RegisterBus& bus);

// The external list holds up to 15 entries; the modes a camera can offer (0-5, 14, 15) fit.
constexpr size_t kMaxExternalModes = 15;

struct TriggerModeEntry {
  std::string label;  // "mode %d"
  uint32_t mode;      // IIDC trigger mode number
  int index;          // position in its list
};
struct TriggerModeLists {
  std::vector<TriggerModeEntry> external;  // modes 0..5, 14, 15 the camera offers
  std::vector<TriggerModeEntry> software;  // "mode 0", and "mode 15" when offered
  bool mode15 = false;
};
// From the trigger inquiry word (0xF0F00530); both lists empty unless bit 23 or 15 is set.
TriggerModeLists BuildTriggerModeLists(uint32_t inquiry);
// Position of the entry for mode, 0 when the list has none.
int IndexOfTriggerMode(const std::vector<TriggerModeEntry>& list, uint32_t mode);

enum class TriggerKind { kOff, kExternal, kSoftware };

// What the camera's trigger registers say at activation.
struct TriggerSetup {
  bool present = false;  // false: every trigger control stays disabled
  bool softwareAvailable = false;
  TriggerModeLists lists;
  TriggerKind kind = TriggerKind::kOff;
  bool softwareListShown = false;  // the mode list shows the software list, not the external
  int selection = 0;               // in the list shown
  bool parameterShown = false;     // the parameter edit shows parameter
  int32_t parameter = 0;
  bool timesShown = false;  // mode 14 on a 1.31 camera: the two time edits show these
  int32_t exposure = 0, interval = 0;
};
TriggerSetup ReadTriggerSetup(RegisterBus& bus, CameraVersion version);

// Enabled edits and the caption of the parameter edit for the selected mode of a trigger kind.
struct TriggerEdits {
  bool parameter = false, exposure = false, interval = false;
  const char* caption = nullptr;  // "# of image" or "Parameter"; null leaves it
};
TriggerEdits TriggerModeEdits(TriggerKind kind, uint32_t mode);

// The texts of the parameter edit (the number of images in mode 14), the exposure time and
// the interval.
struct TriggerTexts {
  std::string parameter, exposure, interval;
};

// "Enable Trigger" with External checked. Checks the edits first: a value out of range gives
// its message and nothing is written.
const char* EnableExternalTrigger(RegisterBus& bus, CameraVersion version, uint32_t mode,
                                  const TriggerTexts& texts);
// "Enable Trigger" with S/W checked; mode 0 or 15 (parameter 2..255).
const char* EnableSoftwareTrigger(RegisterBus& bus, CameraVersion version, uint32_t mode,
                                  const std::string& parameterText);
// External unchecked: the trigger off with the selected mode and its values, unchecked
// (each kept to its field of the register).
void ExternalTriggerOff(RegisterBus& bus, uint32_t mode, const TriggerTexts& texts);
// S/W unchecked.
void SoftwareTriggerOff(RegisterBus& bus);
// "Toggle S/W trigger": one trigger, only when the camera is ready for it.
void FireSoftwareTrigger(RegisterBus& bus, CameraVersion version);

}  // namespace campages
