// A simulated IIDC camera as its driver and a capture program see it: control and status
// registers, the driver's feature and Format_7 operations, stream capabilities and the current
// format, trigger, memory channels, and frames of a moving test scene.
// All operations are thread-safe (one lock per camera; no pixel work runs under it).
//
// A capture source drives it like this: each frame interval of CurrentFormat(), when
// AcquireFrame() is true, RenderFrame() into a sample of dwFrameBytes and deliver it; a
// rendered format that differs from the connected one means the camera changed its format
// (registers, memory channel, Format_7 commit). The driver's property sets map one to one
// onto ReadRegister/WriteRegister (the address selected by CAMREG_ADDRESS is the caller's),
// GetFeature/SetFeature and the four Format_7 operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "format7_bus.h"
#include "driver_records.h"
#include "playback.h"
#include "profiles.h"
#include "sim_types.h"
#include "user_settings.h"

namespace simcam {

// A one-push adjustment reaches its target in this many frames, then ends.
constexpr int kOnePushFrames = 4;

// The log keeps this many of the latest entries.
constexpr size_t kMaxLogEntries = 4096;

class SimCamera {
 public:
  explicit SimCamera(ProfileId id);
  explicit SimCamera(CameraProfile profile);
  // A camera that plays the recording back: its profile, and the recording's frames.
  explicit SimCamera(std::shared_ptr<Playback> playback);
  SimCamera(const SimCamera&) = delete;
  SimCamera& operator=(const SimCamera&) = delete;

  const CameraProfile& Profile() const { return m_profile; }

  // IIDC registers by 32-bit address (0xF0F00000 and up, Format_7 blocks, vendor registers).
  SimResult ReadRegister(uint32_t address, uint32_t* value);
  SimResult WriteRegister(uint32_t address, uint32_t value);

  // The driver's feature records (bytes 0-23 are left alone).
  SimResult GetFeature(int32_t id, iidc::CameraFeatureRecord* record);
  SimResult SetFeature(int32_t id, int32_t value, uint32_t flags);

  // The driver's Format_7 operations; the selection holds for the three that follow it.
  SimResult SelectFormat7Mode(int32_t coding, int32_t mode);
  SimResult ReadFormat7(iidc::Format7Record* record);
  SimResult WriteFormat7(const iidc::Format7Record& record);   // region (+32, +44, +48), packet
  SimResult CommitFormat7(const iidc::Format7Record& record);  // region last written, packet +40

  // Stream configuration. The capabilities come in a fixed order that programs which take the
  // first one fitting their request can live with: the one of the format the camera streamed
  // when it was made or its settings were last loaded, then by kind the ones capture programs
  // read well (Y800, Y422, RGB24) before the others (Y411, Y160, Y444); fixed modes before
  // Format_7 within a kind. Setting a format does not reorder them, so an index a program has
  // read stays valid.
  // A Format_7 capability's frame intervals range over its sizes: from its smallest region at
  // the largest packet to the whole sensor at the smallest. Its format is the region set, with
  // no frame interval (the packet size sets the rate).
  std::vector<StreamCapability> Capabilities();
  StreamFormat CurrentFormat();
  // bFormat7: the request names a Format_7 mode (the media type carries a source rectangle).
  // A refused request changes nothing; *why (when given) receives the reason.
  SimResult SetFormat(const FormatRequest& request, bool bFormat7, std::string* why = nullptr);
  // Whether SetFormat would take the request, without taking it.
  SimResult CheckFormat(const FormatRequest& request, bool bFormat7, std::string* why = nullptr);

  // Whether a host is taking frames (calling AcquireFrame each frame time). While it is not,
  // the camera still sees its scene: a one push completes at once, and one under way when the
  // host stops completes then.
  void SetStreaming(bool streaming);

  // One frame time has passed: true when the camera exposes a frame now (always when free
  // running; in a trigger mode only for a pending trigger, which it uses up). Automatic mode
  // and one push move their features once per exposed frame.
  bool AcquireFrame();
  // An edge on the trigger input: a frame (or mode 14/15's several) in an external trigger mode.
  SimResult FireExternalTrigger();
  // Renders the scene at the current format (a playing camera: the recording's frame number
  // frameNumber, looping); returns the bytes written, 0 when dst is too small. *rendered (when
  // given) receives the format the frame has.
  size_t RenderFrame(uint8_t* dst, size_t bytes, uint64_t frameNumber,
                     StreamFormat* rendered = nullptr);

  // The user's settings (features, trigger, format and Format_7 regions) as a record that a
  // program saves and loads (see user_settings.h). CheckSettings reads a record without taking
  // it, *format (when given) receiving the format it would stream; LoadSettings takes it. A
  // record the camera refuses changes nothing.
  std::vector<uint8_t> SaveSettings();
  SettingsProblem CheckSettings(const uint8_t* data, size_t bytes, StreamFormat* format = nullptr);
  SettingsProblem LoadSettings(const uint8_t* data, size_t bytes);

  // Register writes, feature sets, Format_7 writes and commits, format changes, oldest first.
  std::vector<LogEntry> Log();
  size_t LogCount();
  // Entry `index` of Log(), without copying the others; none past the end.
  std::optional<LogEntry> LogEntryAt(size_t index);
  void ClearLog();

 private:
  struct FeatureNow {
    int32_t nValue = 0, nValue2 = 0;  // white balance: red, blue
    bool bAuto = false;
    int nOnePushLeft = 0;  // frames until a one push ends
  };
  // What a memory channel keeps.
  struct Settings {
    FeatureNow features[kFeatureSlots];
    std::vector<Format7Settings> format7;  // per Format_7 mode, committed
    StreamFormat format;
    uint32_t dwTriggerMode = 0, dwTriggerDelay = 0, dwMode14Times = 0;
  };

  // What the trigger registers keep of a write: on, polarity, source, mode, parameter; and the
  // delay's on and value.
  static constexpr uint32_t kTriggerWordBits = 0x03EF0FFF;
  static constexpr uint32_t kTriggerDelayBits = 0x02000FFF;

  bool Format7BlockOf(uint32_t address, int* index, uint32_t* offset) const;
  SimResult ReadLocked(uint32_t address, uint32_t* value);
  uint32_t FormatInquiry() const;
  uint32_t ModeInquiry(int32_t format) const;
  uint32_t RateInquiry(int32_t format, uint32_t modeWord) const;
  uint32_t FeatureInquiry() const;
  uint32_t FeatureLoInquiry() const;
  SimResult WriteLocked(uint32_t address, uint32_t value);
  SimResult ReadFeatureRegister(uint32_t offset, bool inquiry, uint32_t* value) const;
  SimResult WriteFeatureRegister(uint32_t offset, uint32_t value);
  SimResult ReadFormat7Register(size_t index, uint32_t offset, uint32_t* value) const;
  SimResult WriteFormat7Register(size_t index, uint32_t offset, uint32_t value);
  SimResult ReadTriggerRegister(uint32_t address, uint32_t* value);
  SimResult WriteTriggerRegister(uint32_t address, uint32_t value);

  SimResult SetFeatureLocked(int32_t id, int32_t value, int32_t value2, uint32_t flags);
  void ResetFeatures();
  void StepFeatures();

  // What a format request comes to: a fixed mode at a rate, or a Format_7 mode's settings.
  struct FormatPlan {
    bool bFormat7 = false;
    size_t index = 0;  // in fixedModes or format7Modes
    int32_t rate = 0;
    Format7Settings settings;
  };
  SimResult PlanFormat(const FormatRequest& request, bool bFormat7, FormatPlan* plan,
                       std::string* why) const;
  SimResult PlanFixedFormat(const FormatRequest& request, FormatPlan* plan, std::string* why) const;
  SimResult PlanScalableFormat(const FormatRequest& request, FormatPlan* plan,
                               std::string* why) const;
  bool ListedFirst(const StreamCapability& c) const;
  void CompleteOnePush(FeatureNow& n, const FeatureSpec& f);

  StreamFormat FixedFormat(size_t modeIndex, int32_t rate) const;
  StreamFormat ScalableFormat(size_t modeIndex, const Format7Settings& s) const;
  void ApplyFormat(const StreamFormat& format);
  void FollowFormatRegisters();
  SimResult CommitLocked(size_t index, int32_t bytesPerPacket);
  void FollowCommit(size_t index);
  int FindFormat7(int32_t mode) const;

  bool TriggerOn() const;
  bool SoftwareSource() const;
  SimResult FireTrigger(bool software);

  Settings Snapshot() const;
  void Restore(const Settings& s);
  bool TriggerWordFits(uint32_t value) const;
  SettingsProblem DecodeSettings(const uint8_t* data, size_t bytes, Settings* out) const;
  void Record(const LogEntry& e);

  const CameraProfile m_profile;
  std::shared_ptr<Playback> m_playback;  // set once at construction; null: the scene
  std::mutex m_lock;
  FeatureNow m_features[kFeatureSlots];
  std::vector<Format7Settings> m_format7;  // committed, per Format_7 mode
  std::vector<Format7Settings> m_pending;  // written, not yet committed
  StreamFormat m_format;
  StreamFormat m_listedFirst;  // the format whose capability is listed first
  bool m_bStreaming = false;
  uint32_t m_dwRateReg = 0, m_dwModeReg = 0, m_dwFormatReg = 0;  // as last written
  uint32_t m_dwIsoChannel = 0, m_dwIsoEnable = 0;
  uint32_t m_dwSaveChannel = 0, m_dwCurrentChannel = 0;
  std::vector<Settings> m_channels;  // 0: factory settings
  uint32_t m_dwTriggerMode = 0, m_dwTriggerDelay = 0, m_dwMode14Times = 0, m_dwVendorTrigger = 0;
  int m_nTriggerFrames = 0;          // frames the triggers so far still owe
  std::vector<bool> m_format7Error;  // error flag of the last Setting_1 per mode
  int m_nSelected = -1;              // Format_7 mode index of the last selection
  std::vector<LogEntry> m_log;
};

}  // namespace simcam
