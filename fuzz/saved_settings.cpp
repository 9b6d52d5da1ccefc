// Fuzzes the simulated camera's saved-settings record, which a capture program hands back to
// it from a file (ffmpeg's -video_device_load, a saved graph). The first byte picks the
// camera's profile; the rest is the record. A refusal is fine; a crash, a record taken that
// the camera cannot save again, or a check and a load that disagree is not.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim_camera.h"
#include "user_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using simcam::SettingsProblem;
  if (size < 1) return 0;
  const simcam::ProfileId profiles[] = {simcam::ProfileId::kIidc131, simcam::ProfileId::kIidc130,
                                        simcam::ProfileId::kNoTrigger,
                                        simcam::ProfileId::kManyModes};
  simcam::SimCamera camera(profiles[data[0] % 4]);
  // An exact copy, so that a read past the end is caught.
  const std::vector<uint8_t> record(data + 1, data + size);
  const SettingsProblem checked = camera.CheckSettings(record.data(), record.size());
  const SettingsProblem loaded = camera.LoadSettings(record.data(), record.size());
  if (checked != loaded) std::abort();
  if (loaded != SettingsProblem::kNone) return 0;
  // What the camera took, it saves as a record it takes again, and saves the same.
  const std::vector<uint8_t> saved = camera.SaveSettings();
  if (camera.CheckSettings(saved.data(), saved.size()) != SettingsProblem::kNone) std::abort();
  if (camera.LoadSettings(saved.data(), saved.size()) != SettingsProblem::kNone) std::abort();
  if (camera.SaveSettings() != saved) std::abort();
  return 0;
}
