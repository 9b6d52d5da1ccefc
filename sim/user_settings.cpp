// SimCamera's user settings record (layout in user_settings.h).
#include "user_settings.h"

#include <cstring>
#include <string>
#include <vector>

#include "iidc_registers.h"
#include "sim_camera.h"

namespace simcam {

using namespace iidc;

namespace {

// Four separate chars rather than a string literal, so sizeof is 4 and no terminator is compared
// or written.
constexpr uint8_t kMagic[4] = {'S', 'C', 'U', 'S'};

// Assembles the value byte by byte, so neither the alignment of p nor the host's byte order
// matters: 01 02 00 00 gives 513. Each byte is widened before its shift, since a promoted signed
// int could overflow at 24 bits.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class RecordWriter {
 public:
  void U8(uint8_t v) { m_bytes.push_back(v); }
  void U32(uint32_t v) {
    // The shift binds looser than the product, so it runs through 0, 8, 16 and 24, low byte first:
    // 300 is stored as 2C 01 00 00, which ReadU32 reverses.
    for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(v >> 8 * i));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  std::vector<uint8_t>& Bytes() { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

// Reads the payload; a read past its end leaves zeros and marks the record short.
class RecordReader {
 public:
  RecordReader(const uint8_t* data, size_t bytes) : m_data(data), m_bytes(bytes) {}
  // Take moves m_at past the field first, so the readers look back from it.
  uint8_t U8() { return Take(1) ? m_data[m_at - 1] : 0; }
  uint32_t U32() { return Take(4) ? ReadU32(m_data + m_at - 4) : 0; }
  int32_t I32() { return int32_t(U32()); }
  std::string Text(size_t n) {
    if (!Take(n)) return {};
    return std::string(reinterpret_cast<const char*>(m_data + m_at - n), n);
  }
  bool Short() const { return m_short; }
  bool AtEnd() const { return m_at == m_bytes; }

 private:
  bool Take(size_t n) {
    // m_at never passes m_bytes, so the subtraction cannot wrap, where m_at + n could. Once short,
    // the reader stays short: a later, smaller field must not be read from the wrong place.
    if (m_short || m_bytes - m_at < n) {
      m_short = true;
      return false;
    }
    m_at += n;
    return true;
  }
  const uint8_t* m_data;
  size_t m_bytes;
  size_t m_at = 0;
  bool m_short = false;
};

}  // namespace

const char* SettingsProblemName(SettingsProblem p) {
  switch (p) {
    case SettingsProblem::kNone:
      return "ok";
    case SettingsProblem::kShort:
      return "the settings end early";
    case SettingsProblem::kNotSettings:
      return "not camera settings";
    case SettingsProblem::kOtherVersion:
      return "settings of another version";
    case SettingsProblem::kTooLong:
      return "the settings are too long";
    case SettingsProblem::kMalformed:
      return "settings the camera cannot take";
    case SettingsProblem::kOtherCamera:
      return "the settings of another camera";
  }
  return "?";
}

// Works on the header alone, so a caller reading a stream learns how much more to fetch. *total is
// written only on success.
SettingsProblem SettingsRecordBytes(const uint8_t* header, size_t bytes, size_t* total) {
  if (bytes < kSettingsHeaderBytes) return SettingsProblem::kShort;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return SettingsProblem::kNotSettings;
  if (ReadU32(header + 4) != kSettingsVersion) return SettingsProblem::kOtherVersion;
  const uint32_t payload = ReadU32(header + 8);
  // The limit is taken off the constant side, 4096 - 12 = 4084, so a huge payload count is refused
  // before it is added to anything.
  if (payload > kSettingsMaxBytes - kSettingsHeaderBytes) return SettingsProblem::kTooLong;
  *total = kSettingsHeaderBytes + payload;
  return SettingsProblem::kNone;
}

// The payload is built first because the header carries its size. The order of the fields must
// match DecodeSettings exactly, as the record has no tags to tell them apart.
std::vector<uint8_t> SimCamera::SaveSettings() {
  Settings s;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // One copy under the lock keeps the values of a single moment together; the writing below
    // works on that copy.
    s = Snapshot();
  }
  RecordWriter w;
  w.U8(uint8_t(m_profile.name.size()));
  for (char c : m_profile.name) w.U8(uint8_t(c));
  for (const FeatureNow& f : s.features) {
    w.I32(f.nValue);
    w.I32(f.nValue2);
    w.U8(f.bAuto ? 1 : 0);
  }
  w.U32(s.dwTriggerMode);
  w.U32(s.dwTriggerDelay);
  w.U32(s.dwMode14Times);
  w.U32(uint32_t(s.format7.size()));
  for (const Format7Settings& f : s.format7) {
    for (int32_t v : {f.nCoding, f.nLeft, f.nTop, f.nWidth, f.nHeight, f.nBytesPerPacket}) w.I32(v);
  }
  w.U32(uint32_t(s.format.nIidcFormat));
  w.U32(s.format.dwModeWord);
  w.I32(s.format.nRate);

  const std::vector<uint8_t>& payload = w.Bytes();
  std::vector<uint8_t> record(kMagic, kMagic + sizeof kMagic);
  RecordWriter header;
  header.U32(kSettingsVersion);
  header.U32(uint32_t(payload.size()));
  record.insert(record.end(), header.Bytes().begin(), header.Bytes().end());
  record.insert(record.end(), payload.begin(), payload.end());
  return record;
}

// Every value is one the camera can take from its registers and records, else the whole
// record is refused.
SettingsProblem SimCamera::DecodeSettings(const uint8_t* data, size_t bytes, Settings* out) const {
  size_t total = 0;
  SettingsProblem problem = SettingsRecordBytes(data, bytes, &total);
  if (problem != SettingsProblem::kNone) return problem;
  if (bytes < total) return SettingsProblem::kShort;
  if (bytes > total) return SettingsProblem::kTooLong;
  RecordReader r(data + kSettingsHeaderBytes, total - kSettingsHeaderBytes);
  const std::string name = r.Text(r.U8());
  // A name cut off reads as empty, so the short test comes first; otherwise a truncated record
  // would be reported as another camera's.
  if (!r.Short() && name != m_profile.name) return SettingsProblem::kOtherCamera;

  Settings s;
  // Misfits are only collected here, and reading goes on to the end, so a wrong length is reported
  // ahead of a wrong value.
  bool fits = true;
  for (int32_t id = 0; id < kFeatureSlots; ++id) {
    const FeatureSpec& spec = m_profile.features[id];
    FeatureNow& f = s.features[id];
    f.nValue = r.I32();
    f.nValue2 = r.I32();
    const uint8_t automatic = r.U8();
    f.bAuto = automatic == 1;
    if (!spec.bPresent) {
      fits &= f.nValue == 0 && f.nValue2 == 0 && automatic == 0;
      continue;
    }
    // The raw byte is tested, not bAuto: a 2 would read as plain manual there, but here it exceeds
    // 1 and refuses the record.
    fits &= automatic <= (spec.bAuto ? 1 : 0) && InRange(spec, f.nValue);
    fits &= id == kFeatureWhiteBalance ? InRange(spec, f.nValue2) : f.nValue2 == spec.nDefault2;
  }
  s.dwTriggerMode = r.U32();
  s.dwTriggerDelay = r.U32();
  s.dwMode14Times = r.U32();
  if (m_profile.bTrigger) {
    fits &= (s.dwTriggerMode & kTriggerWordBits) == s.dwTriggerMode &&
            TriggerWordFits(s.dwTriggerMode) &&
            (s.dwTriggerDelay & kTriggerDelayBits) == s.dwTriggerDelay;
  } else {
    fits &= s.dwTriggerMode == 0 && s.dwTriggerDelay == 0 && s.dwMode14Times == 0;
  }
  const uint32_t modes = r.U32();
  fits &= modes == m_profile.format7Modes.size();
  // The count comes from the record, so the loop also ends at the first short read; even
  // 0xFFFFFFFF modes cannot outlast the payload.
  for (uint32_t i = 0; i < modes && !r.Short(); ++i) {
    Format7Settings f;
    for (int32_t* v : {&f.nCoding, &f.nLeft, &f.nTop, &f.nWidth, &f.nHeight, &f.nBytesPerPacket})
      *v = r.I32();
    // Modes beyond the profile's are still read, to keep the later fields in place, but not looked
    // up. The count test has already cleared fits.
    if (i >= m_profile.format7Modes.size()) continue;
    const Format7Mode& m = m_profile.format7Modes[i];
    fits &= GeometryFits(m, f) && PacketSizeFits(m, Format7FrameBytes(f), f.nBytesPerPacket);
    s.format7.push_back(f);
  }
  const uint32_t format = r.U32(), modeWord = r.U32();
  const int32_t rate = r.I32();
  if (r.Short()) return SettingsProblem::kShort;
  if (!r.AtEnd()) return SettingsProblem::kTooLong;
  if (!fits) return SettingsProblem::kMalformed;

  if (format == kFormat7) {
    const int index = FindFormat7(int32_t(NumberOf(modeWord)));
    // The index is good for s.format7 too, because fits has proved one entry per profile mode.
    // Rebuilding the word from its number refuses stray bits.
    if (index < 0 || modeWord != NumberWord(NumberOf(modeWord))) return SettingsProblem::kMalformed;
    s.format = ScalableFormat(size_t(index), s.format7[size_t(index)]);
    s.format.nRate = rate;
  } else {
    size_t i = 0;
    while (i < m_profile.fixedModes.size() &&
           !(m_profile.fixedModes[i].nFormat == int32_t(format) &&
             m_profile.fixedModes[i].dwModeWord == modeWord))
      ++i;
    // The rate is bounded before it is used as a shift count, since shifting 32 bits by 32 or more
    // is undefined. Rate 4 needs bit 4, 0x10, in the mask.
    if (i == m_profile.fixedModes.size() || rate < 0 || rate > 31 ||
        !(m_profile.fixedModes[i].dwRateMask >> rate & 1))
      return SettingsProblem::kMalformed;
    s.format = FixedFormat(i, rate);
  }
  *out = s;
  return SettingsProblem::kNone;
}

// Decodes as LoadSettings does but restores nothing, so a caller can compare the format with its
// connection first. format may be null.
SettingsProblem SimCamera::CheckSettings(const uint8_t* data, size_t bytes, StreamFormat* format) {
  std::lock_guard<std::mutex> hold(m_lock);
  Settings s;
  const SettingsProblem problem = DecodeSettings(data, bytes, &s);
  if (problem == SettingsProblem::kNone && format) *format = s.format;
  return problem;
}

SettingsProblem SimCamera::LoadSettings(const uint8_t* data, size_t bytes) {
  std::lock_guard<std::mutex> hold(m_lock);
  Settings s;
  const SettingsProblem problem = DecodeSettings(data, bytes, &s);
  if (problem != SettingsProblem::kNone) return problem;
  // Reached only with a fully decoded record, so a refused one leaves the camera as it was. The
  // lock is held from decoding to here.
  Restore(s);
  m_listedFirst = m_format;
  return problem;
}

}  // namespace simcam
