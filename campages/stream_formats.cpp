/*
 * Translates between a stream capability and the camera's IIDC register numbers through the
 * RegisterBus it is handed. Writing looks up format and mode by compression and width; reading
 * does the reverse, and for Format_7 follows the mode's own register block to its coding and size.
 * The memory channel functions share the bus but not the format code. No state is kept between
 * calls.
 */
#include "stream_formats.h"

#include "color_codings.h"
#include "messages.h"
#include "pixel_kinds.h"

namespace campages {

namespace {

// The vendor's 320x240 mono modes of format 0 have mode words of their own.
constexpr Size kVendorSize = {320, 240};

// The lookup result is dereferenced unchecked, so the kind must have a row in the pixel kind
// table.
uint32_t FourccOf(tarvik::InputKind kind) { return tarvik::FindPixelKind(kind)->fourcc; }

}  // namespace

void WriteFormatRegisters(RegisterBus& bus, const FormatSelection& selection) {
  const StreamCapability* cap = selection.cap;
  uint32_t format = 0, mode = 0, rate = 0;
  if (cap && selection.format7) {
    format = iidc::kFormat7;
    // A Format_7 capability carries its mode number in MinCroppingSize.cy. The rate number stays 0
    // on this path.
    mode = uint32_t(cap->MinCroppingSize.cy);
  } else {
    if (cap) {
      // Without a matching row, format and mode both stay 0 and are still written below.
      if (const iidc::IidcMode* row = iidc::FindIidcModeByCode(cap->biCompression, cap->biWidth)) {
        format = row->format;
        mode = row->mode;
      }
    }
    rate = iidc::IidcRateNumberOf(selection.millihertz);
  }
  // The number goes into the top three bits: mode 3 becomes 3 << 29 = 0x60000000. The vendor modes
  // below replace this whole word.
  uint32_t modeWord = iidc::NumberWord(mode);
  if (cap && !selection.format7 && cap->MaxOutputSize == kVendorSize) {
    if (cap->biCompression == FourccOf(tarvik::kY800)) modeWord = iidc::kModeWord320x240Y800;
    if (cap->biCompression == FourccOf(tarvik::kY160)) modeWord = iidc::kModeWord320x240Y160;
  }
  bus.WriteRegister(iidc::kRegCurrentFrameRate, iidc::NumberWord(rate));
  bus.WriteRegister(iidc::kRegCurrentVideoMode, modeWord);
  bus.WriteRegister(iidc::kRegCurrentVideoFormat, iidc::NumberWord(format));
}

CameraFormat ReadCameraFormat(RegisterBus& bus) {
  CameraFormat found;
  const uint32_t format = iidc::NumberOf(bus.ReadRegister(iidc::kRegCurrentVideoFormat));
  // Kept as the raw word, because the vendor modes are recognised by comparing all of it, not just
  // the mode number.
  const uint32_t m = bus.ReadRegister(iidc::kRegCurrentVideoMode);
  if (format == iidc::kFormat7) {
    const uint32_t mode = iidc::NumberOf(m);
    const uint32_t q = bus.ReadRegister(iidc::Format7BlockOffsetRegister(mode));
    const uint32_t block = iidc::Format7BlockAddress(q);
    // The coding number is the register's top byte, taken as signed.
    const int32_t coding =
        int8_t(bus.ReadRegister(block + iidc::kF7ColorCodingId) >> iidc::kColorCodingShift);
    // Width is in the high half and height in the low half: 0x05000400 reads as 1280 x 1024.
    const uint32_t s = bus.ReadRegister(block + iidc::kF7MaxImageSize);
    found.format7 = true;
    found.selector = {coding, int32_t(mode)};
    if (const tarvik::PixelKind* k = iidc::PixelKindOfColorCoding(coding)) found.format = k->fourcc;
    found.size = Size{int16_t(s >> 16), int32_t(s & 0xFFFF)};
    return found;
  }
  // Tested before the table lookup, which sees just the mode number and could not tell these words
  // apart from ordinary modes.
  if (m == iidc::kModeWord320x240Y800 || m == iidc::kModeWord320x240Y160) {
    found.format = FourccOf(m == iidc::kModeWord320x240Y800 ? tarvik::kY800 : tarvik::kY160);
    found.size = kVendorSize;
  } else if (const iidc::IidcMode* row = iidc::FindIidcMode(format, iidc::NumberOf(m))) {
    // The unused mode has no size and names no format.
    if (row->width > 0) {
      found.format = iidc::FormatOf(row->biCompression);
      found.size = Size{row->width, row->height};
    }
  }
  found.millihertz =
      iidc::IidcRateMillihertz(iidc::NumberOf(bus.ReadRegister(iidc::kRegCurrentFrameRate)));
  return found;
}

uint32_t MemoryChannelCount(RegisterBus& bus) {
  return bus.ReadRegister(iidc::kRegBasicFunctionInquiry) & iidc::kMemoryChannelCountMask;
}

std::vector<std::string> MemoryChannelLabels(uint32_t highest) {
  std::vector<std::string> labels;
  if (highest == 0) return labels;
  // The bound is inclusive and starts at 0, so a list index equals its channel number: highest 3
  // gives four labels, Ch 0 to Ch 3.
  for (uint32_t ch = 0; ch <= highest; ++ch) labels.push_back("Ch " + std::to_string(ch));
  return labels;
}

const char* LoadMemoryChannel(RegisterBus& bus, uint32_t channel) {
  if (channel == 0) return kMsgChannelZero;
  bus.WriteRegister(iidc::kRegCurrentMemoryChannel, iidc::ChannelWord(channel));
  return nullptr;
}

const char* SaveMemoryChannel(RegisterBus& bus, uint32_t channel) {
  if (channel == 0) return kMsgChannelZero;
  // The target channel has to be set before the save command is written, since the command itself
  // names no channel.
  bus.WriteRegister(iidc::kRegMemorySaveChannel, iidc::ChannelWord(channel));
  bus.WriteRegister(iidc::kRegMemorySave, iidc::kMemorySaveWord);
  return nullptr;
}

}  // namespace campages
