// The Format_7 group of the stream page: the view area read from the driver's record, the
// checks of each edited value, and the record written back.
#pragma once

#include <cstdint>

#include "driver_records.h"

namespace campages {

struct Format7ViewArea {
  int32_t nStartH = 0, nStartV = 0;
  int32_t nEndH = 0, nEndV = 0;  // end = start + size
  int32_t nBytesPerPacket = 0;
  int32_t nMaxWidth = 0, nMaxHeight = 0;
  int32_t nUnitWidth = 0, nUnitHeight = 0;
  int32_t nMaxPacket = 0, nUnitPacket = 0;

  int32_t Width() const { return nEndH - nStartH; }
  int32_t Height() const { return nEndV - nStartV; }
};

Format7ViewArea ViewAreaFromRecord(const iidc::Format7Record& record);

enum class ViewField { kStartH, kStartV, kEndH, kEndV, kBytesPerPacket };
enum class ValueSource { kEdit, kUpDown, kTrackbar };

// Which value a control of the group edits, and where its new value is read.
struct ViewAreaControl {
  int nId;
  ViewField field;
  ValueSource source;
};
// The group's edits, up-downs and trackbars by control id; null for another id.
const ViewAreaControl* FindViewAreaControl(int id);
// A trackbar's value is its position's low 16 bits, except the packet trackbar's.
int32_t TrackbarValue(int id, int32_t position);

struct ViewAreaChange {
  const char* message = nullptr;  // to show, or null
  bool bStored = false;           // false: the value was refused and nothing changed
  int32_t nValue = 0;             // the value stored, to write back to the field's controls
  bool bRefreshSize = false;      // the image size statics (end - start) want refreshing
  bool bPacketEdited = false;     // the page's packet-edited flag is to be set
};
ViewAreaChange ChangeViewArea(Format7ViewArea& area, ViewField field, int32_t value);

// Fills +32 (width << 16 | height), +40, +44, +48, +52, +56 from the area.
void FillFormat7Record(const Format7ViewArea& area, iidc::Format7Record& record);
// After the geometry is written: the typed packet size when it was edited, else the maximum
// bytes per packet the camera now reports (bits 0..15 of +36).
int32_t BytesPerPacketToCommit(bool bPacketEdited, int32_t typedPacket,
                               const iidc::Format7Record& readBack);

// What the stream's media type takes from a committed Format_7 record.
struct Format7Stream {
  int64_t AvgTimePerFrame;  // +64
  uint32_t dwBitRate;       // +60
  int32_t nWidth, nHeight;  // rcSource, rcTarget, biWidth, biHeight
};
Format7Stream StreamOfFormat7(const Format7ViewArea& area, const iidc::Format7Record& record);

}  // namespace campages
