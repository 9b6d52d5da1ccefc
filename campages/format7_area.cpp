#include "format7_area.h"

#include "iidc_registers.h"
#include "messages.h"

namespace campages {

using iidc::HighHalf;
using iidc::LowHalf;

Format7ViewArea ViewAreaFromRecord(const iidc::Format7Record& record) {
  Format7ViewArea area;
  area.nStartH = int32_t(record.dwLeft);
  area.nStartV = int32_t(record.dwTop);
  area.nEndH = area.nStartH + int32_t(HighHalf(record.dwImageSize));
  area.nEndV = area.nStartV + int32_t(LowHalf(record.dwImageSize));
  area.nMaxWidth = int32_t(HighHalf(record.dwMaxImageSize));
  area.nMaxHeight = int32_t(LowHalf(record.dwMaxImageSize));
  area.nUnitWidth = int32_t(HighHalf(record.dwUnitSize));
  area.nUnitHeight = int32_t(LowHalf(record.dwUnitSize));
  area.nUnitPacket = int32_t(HighHalf(record.dwPacketParameters));
  area.nMaxPacket = int32_t(LowHalf(record.dwPacketParameters));
  area.nBytesPerPacket = int32_t(record.dwBytesPerPacket);
  return area;
}

const ViewAreaControl* FindViewAreaControl(int id) {
  static const ViewAreaControl controls[] = {
      {3009, ViewField::kStartH, ValueSource::kTrackbar},
      {3012, ViewField::kStartH, ValueSource::kEdit},
      {3016, ViewField::kStartH, ValueSource::kUpDown},
      {3010, ViewField::kStartV, ValueSource::kTrackbar},
      {3013, ViewField::kStartV, ValueSource::kEdit},
      {3017, ViewField::kStartV, ValueSource::kUpDown},
      {3008, ViewField::kEndH, ValueSource::kTrackbar},
      {3014, ViewField::kEndH, ValueSource::kEdit},
      {3018, ViewField::kEndH, ValueSource::kUpDown},
      {3007, ViewField::kEndV, ValueSource::kTrackbar},
      {3015, ViewField::kEndV, ValueSource::kEdit},
      {3019, ViewField::kEndV, ValueSource::kUpDown},
      {3011, ViewField::kBytesPerPacket, ValueSource::kTrackbar},
      {3020, ViewField::kBytesPerPacket, ValueSource::kEdit},
  };
  for (const ViewAreaControl& c : controls)
    if (c.nId == id) return &c;
  return nullptr;
}

int32_t TrackbarValue(int id, int32_t position) {
  return id == 3011 ? position : int32_t(uint32_t(position) & 0xFFFF);
}

ViewAreaChange ChangeViewArea(Format7ViewArea& area, ViewField field, int32_t value) {
  ViewAreaChange change;
  switch (field) {
    case ViewField::kStartH:
    case ViewField::kStartV: {
      const bool h = field == ViewField::kStartH;
      if (value > (h ? area.nEndH : area.nEndV)) {
        change.message = kMsgCheckStart;
        return change;
      }
      if (value < 0) {
        change.message = kMsgSizeRange;
        value = 0;
      }
      (h ? area.nStartH : area.nStartV) = value;
      break;
    }
    case ViewField::kEndH:
    case ViewField::kEndV: {
      const bool h = field == ViewField::kEndH;
      const int32_t maximum = h ? area.nMaxWidth : area.nMaxHeight;
      if (value < (h ? area.nStartH : area.nStartV)) {
        change.message = kMsgCheckEnd;
        value = maximum;
      }
      if (value > maximum) {
        change.message = kMsgSizeRange;
        value = maximum;
      }
      (h ? area.nEndH : area.nEndV) = value;
      break;
    }
    case ViewField::kBytesPerPacket:
      change.bPacketEdited = true;
      if (value > area.nMaxPacket) {
        change.message = kMsgPacketRange;
        value = area.nMaxPacket;
      } else if (value < area.nUnitPacket) {
        change.message = kMsgPacketRange;
        value = area.nUnitPacket;
      }
      area.nBytesPerPacket = value;
      break;
  }
  change.bStored = true;
  change.nValue = value;
  change.bRefreshSize = true;
  return change;
}

void FillFormat7Record(const Format7ViewArea& area, iidc::Format7Record& record) {
  const uint32_t width = uint32_t(area.Width()), height = uint32_t(area.Height());
  record.dwImageSize = iidc::PackHalves(width, height);
  record.dwBytesPerPacket = uint32_t(area.nBytesPerPacket);
  record.dwLeft = uint32_t(area.nStartH);
  record.dwTop = uint32_t(area.nStartV);
  record.dwWidth = width;
  record.dwHeight = height;
}

int32_t BytesPerPacketToCommit(bool bPacketEdited, int32_t typedPacket,
                               const iidc::Format7Record& readBack) {
  return bPacketEdited ? typedPacket : int32_t(LowHalf(readBack.dwPacketParameters));
}

Format7Stream StreamOfFormat7(const Format7ViewArea& area, const iidc::Format7Record& record) {
  return {int64_t(record.qwFrameInterval), record.dwBitRate, area.Width(), area.Height()};
}

}  // namespace campages
