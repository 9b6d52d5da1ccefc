// The camera's own mosaic, as IIDC 1.31 cameras tell it in each Format_7 mode's COLOR_FILTER_ID
// register, and the Bayer conversion a camera opens with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "command_line.h"
#include "plan.h"
#include "session.h"

namespace viewer {

// The tarvik::BayerPattern of a COLOR_FILTER_ID word (the number in bits 24..31: 0 RGGB,
// 1 GBRG, 2 GRBG, 3 BGGR); none for another number.
std::optional<int32_t> PatternOfColorFilter(uint32_t word);

// read(address, &value) reads a camera register, false when the camera does not answer. The
// mosaic of the first Format_7 mode the camera has whose COLOR_FILTER_ID answers; none for a
// camera without (1.30 cameras, cameras without Format_7).
std::optional<int32_t> CameraMosaic(const std::function<bool(uint32_t, uint32_t*)>& read);

// The conversion a camera opens with: the command line's --bayer; else the camera's own mosaic,
// on, with the remembered kernel or 5x5 when none is remembered; else the session's (off when
// it has none).
BayerChoice StartingBayer(const std::optional<int32_t>& cameraMosaic, const Session& session,
                          const Options& options);

}  // namespace viewer
