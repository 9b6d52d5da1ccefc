/*
 * Turns the driver's Format_7 record into a view area, checks each edited value against that area
 * and packs it back into a record. A control id leads through FindViewAreaControl to a field,
 * ChangeViewArea stores the new value in it, and FillFormat7Record writes the result out. The area
 * keeps edges, not sizes, so moving a start changes the size while the end stays put. Nothing here
 * reaches the camera or the dialog; the caller moves the values.
 */
#include "format7_area.h"

#include "iidc_registers.h"
#include "messages.h"
#include "resource.h"

namespace campages {

using iidc::HighHalf;
using iidc::LowHalf;

Format7ViewArea ViewAreaFromRecord(const iidc::Format7Record& record) {
  Format7ViewArea area;
  area.startH = int32_t(record.dwLeft);
  area.startV = int32_t(record.dwTop);
  // The horizontal number sits in the upper half of each packed pair: an image size of 0x028001E0
  // is 640 by 480, and with dwLeft 16 endH becomes 656.
  area.endH = area.startH + int32_t(HighHalf(record.dwImageSize));
  area.endV = area.startV + int32_t(LowHalf(record.dwImageSize));
  area.maxWidth = int32_t(HighHalf(record.dwMaxImageSize));
  area.maxHeight = int32_t(LowHalf(record.dwMaxImageSize));
  area.unitWidth = int32_t(HighHalf(record.dwUnitSize));
  area.unitHeight = int32_t(LowHalf(record.dwUnitSize));
  // The packet unit is also the lower limit that ChangeViewArea applies to the packet size.
  area.unitPacket = int32_t(HighHalf(record.dwPacketParameters));
  area.maxPacket = int32_t(LowHalf(record.dwPacketParameters));
  area.bytesPerPacket = int32_t(record.dwBytesPerPacket);
  return area;
}

const ViewAreaControl* FindViewAreaControl(int id) {
  // Static, so that the pointer returned stays valid after the call.
  static const ViewAreaControl controls[] = {
      {IDC_F7_START_H_TRACK, ViewField::kStartH, ValueSource::kTrackbar},
      {IDC_F7_START_H_EDIT, ViewField::kStartH, ValueSource::kEdit},
      {IDC_F7_START_H_SPIN, ViewField::kStartH, ValueSource::kUpDown},
      {IDC_F7_START_V_TRACK, ViewField::kStartV, ValueSource::kTrackbar},
      {IDC_F7_START_V_EDIT, ViewField::kStartV, ValueSource::kEdit},
      {IDC_F7_START_V_SPIN, ViewField::kStartV, ValueSource::kUpDown},
      {IDC_F7_END_H_TRACK, ViewField::kEndH, ValueSource::kTrackbar},
      {IDC_F7_END_H_EDIT, ViewField::kEndH, ValueSource::kEdit},
      {IDC_F7_END_H_SPIN, ViewField::kEndH, ValueSource::kUpDown},
      {IDC_F7_END_V_TRACK, ViewField::kEndV, ValueSource::kTrackbar},
      {IDC_F7_END_V_EDIT, ViewField::kEndV, ValueSource::kEdit},
      {IDC_F7_END_V_SPIN, ViewField::kEndV, ValueSource::kUpDown},
      {IDC_F7_PACKET_TRACK, ViewField::kBytesPerPacket, ValueSource::kTrackbar},
      {IDC_F7_PACKET_EDIT, ViewField::kBytesPerPacket, ValueSource::kEdit},
  };
  for (const ViewAreaControl& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Position 65541 means 5 for an ordinary trackbar but stays 65541 for the packet trackbar.
int32_t TrackbarValue(int id, int32_t position) {
  return id == IDC_F7_PACKET_TRACK ? position : int32_t(uint32_t(position) & 0xFFFF);
}

ViewAreaChange ChangeViewArea(Format7ViewArea& area, ViewField field, int32_t value) {
  ViewAreaChange change;
  switch (field) {
    case ViewField::kStartH:
    case ViewField::kStartV: {
      const bool h = field == ViewField::kStartH;
      // This is the one refusal: the area stays unchanged and stored stays false. A start equal to
      // the end passes, so with endH 640 a start of 641 is refused and 640 gives width 0.
      if (value > (h ? area.endH : area.endV)) {
        change.message = kMsgCheckStart;
        return change;
      }
      // A negative start is replaced and still stored, with the message telling the user.
      if (value < 0) {
        change.message = kMsgSizeRange;
        value = 0;
      }
      (h ? area.startH : area.startV) = value;
      break;
    }
    case ViewField::kEndH:
    case ViewField::kEndV: {
      const bool h = field == ViewField::kEndH;
      const int32_t maximum = h ? area.maxWidth : area.maxHeight;
      // An end before the start becomes the maximum instead of being refused: start 100, maximum
      // 640 and a typed 50 store 640. The next check then finds value equal to maximum and leaves
      // this message in place.
      if (value < (h ? area.startH : area.startV)) {
        change.message = kMsgCheckEnd;
        value = maximum;
      }
      if (value > maximum) {
        change.message = kMsgSizeRange;
        value = maximum;
      }
      (h ? area.endH : area.endV) = value;
      break;
    }
    case ViewField::kBytesPerPacket:
      // Set even when the value is clamped below, so that BytesPerPacketToCommit later prefers the
      // user's packet size over the camera's.
      change.packetEdited = true;
      if (value > area.maxPacket) {
        change.message = kMsgPacketRange;
        value = area.maxPacket;
      } else if (value < area.unitPacket) {
        change.message = kMsgPacketRange;
        value = area.unitPacket;
      }
      area.bytesPerPacket = value;
      break;
  }
  change.stored = true;
  change.value = value;
  change.refreshSize = true;
  return change;
}

// The size is written twice, packed and as separate fields, and both must agree. Fields not
// assigned here keep what the record already held.
void FillFormat7Record(const Format7ViewArea& area, iidc::Format7Record& record) {
  const uint32_t width = uint32_t(area.Width()), height = uint32_t(area.Height());
  record.dwImageSize = iidc::PackHalves(width, height);
  record.dwBytesPerPacket = uint32_t(area.bytesPerPacket);
  record.dwLeft = uint32_t(area.startH);
  record.dwTop = uint32_t(area.startV);
  record.dwWidth = width;
  record.dwHeight = height;
}

int32_t BytesPerPacketToCommit(bool packetEdited, int32_t typedPacket,
                               const iidc::Format7Record& readBack) {
  return packetEdited ? typedPacket : int32_t(LowHalf(readBack.dwPacketParameters));
}

Format7Stream StreamOfFormat7(const Format7ViewArea& area, const iidc::Format7Record& record) {
  return {int64_t(record.qwFrameInterval), record.dwBitRate, area.Width(), area.Height()};
}

}  // namespace campages
