// A capture pin's stream capabilities read into the table the stream lists are built from.
#pragma once

#include "streams.h"
#include "stream_lists.h"

namespace iidc {

// Every capability IAMStreamConfig describes, in its order, until the table is full: only S_OK
// with a whole video header describes one, and every type handed out is freed. False, with the
// table untouched, when the count cannot be read or the caps records are not
// VIDEO_STREAM_CONFIG_CAPS.
bool ReadCapabilities(IAMStreamConfig* config, CapabilityTable* table);

}  // namespace iidc
