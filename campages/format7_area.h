// The Format_7 group of the stream page: the view area read from the driver's record, the
// checks of each edited value, and the record written back.
#pragma once

#include <cstdint>

#include "driver_records.h"

namespace campages {

struct Format7ViewArea {
  int32_t startH = 0, startV = 0;
  int32_t endH = 0, endV = 0;  // end = start + size
  int32_t bytesPerPacket = 0;
  int32_t maxWidth = 0, maxHeight = 0;
  int32_t unitWidth = 0, unitHeight = 0;
  int32_t maxPacket = 0, unitPacket = 0;

  int32_t Width() const { return endH - startH; }
  int32_t Height() const { return endV - startV; }
};

Format7ViewArea ViewAreaFromRecord(const iidc::Format7Record& record);

enum class ViewField { kStartH, kStartV, kEndH, kEndV, kBytesPerPacket };
enum class ValueSource { kEdit, kUpDown, kTrackbar };

// Which value a control of the group edits, and where its new value is read.
struct ViewAreaControl {
  int id;
  ViewField field;
  ValueSource source;
};
// The group's edits, up-downs and trackbars by control id; null for another id.
const ViewAreaControl* FindViewAreaControl(int id);
// A trackbar's value is its position's low 16 bits, except the packet trackbar's.
int32_t TrackbarValue(int id, int32_t position);

struct ViewAreaChange {
  const char* message = nullptr;  // to show, or null
  bool stored = false;            // false: the value was refused and nothing changed
  int32_t value = 0;              // the value stored, to write back to the field's controls
  bool refreshSize = false;       // the image size statics (end - start) want refreshing
  bool packetEdited = false;      // the page's packet-edited flag is to be set
};
ViewAreaChange ChangeViewArea(Format7ViewArea& area, ViewField field, int32_t value);

// Fills +32 (width << 16 | height), +40, +44, +48, +52, +56 from the area.
void FillFormat7Record(const Format7ViewArea& area, iidc::Format7Record& record);
// After the geometry is written: the typed packet size when it was edited, else the maximum
// bytes per packet the camera now reports (bits 0..15 of +36).
int32_t BytesPerPacketToCommit(bool packetEdited, int32_t typedPacket,
                               const iidc::Format7Record& readBack);

// What the stream's media type takes from a committed Format_7 record.
struct Format7Stream {
  int64_t AvgTimePerFrame;  // +64
  uint32_t dwBitRate;       // +60
  int32_t width, height;    // rcSource, rcTarget, biWidth, biHeight
};
Format7Stream StreamOfFormat7(const Format7ViewArea& area, const iidc::Format7Record& record);

}  // namespace campages
