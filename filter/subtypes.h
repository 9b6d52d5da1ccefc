// The camera subtypes the filter takes, as FOURCC media subtypes, and their input kinds.
#pragma once

#include <dshow.h>

#include "converter.h"

// {XXXXXXXX-0000-0010-8000-00AA00389B71} with the FOURCC in the first field.
#define TARVIK_FOURCC_SUBTYPE(a, b, c, d)                                              \
  {                                                                                    \
    static_cast<unsigned long>(a) | (static_cast<unsigned long>(b) << 8) |             \
        (static_cast<unsigned long>(c) << 16) | (static_cast<unsigned long>(d) << 24), \
        0x0000, 0x0010, {                                                              \
      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71                                   \
    }                                                                                  \
  }

extern const GUID kSubtypeY411;
extern const GUID kSubtypeY422;
extern const GUID kSubtypeY444;
extern const GUID kSubtypeY800;
extern const GUID kSubtypeY160;

// The InputKind of a subtype, kInputNone for one we do not take.
int32_t InputKindOfSubtype(const GUID& subtype);
