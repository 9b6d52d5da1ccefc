/*
 * Finds out the colour filter layout of the camera's sensor from its registers and settles the
 * Bayer choice to start with. CameraMosaic reads through a callback and decodes the word with
 * PatternOfColorFilter; its result is meant for StartingBayer, which weighs it against the session
 * and the options.
 */
#include "mosaic.h"

#include <string>

#include "iidc_registers.h"
#include "bayer_choices.h"

namespace viewer {

std::optional<int32_t> PatternOfColorFilter(uint32_t word) {
  const uint32_t number = iidc::ColorFilterOf(word);
  if (number >= iidc::kColorFilterCount) return std::nullopt;
  // "RGGB" is the pattern named "RG/GB".
  const std::string layout = iidc::kColorFilterLayouts[number];
  int32_t pattern = 0;
  if (!tarvik::ParsePattern(layout.substr(0, 2) + "/" + layout.substr(2, 2), &pattern))
    return std::nullopt;
  return pattern;
}

std::optional<int32_t> CameraMosaic(const std::function<bool(uint32_t, uint32_t*)>& read) {
  for (uint32_t mode = 0; mode < iidc::kFormat7Modes; ++mode) {
    uint32_t offset = 0, word = 0;
    // A mode whose offset cannot be read or is 0 is passed over.
    if (!read(iidc::Format7BlockOffsetRegister(mode), &offset) || offset == 0) continue;
    // The first register that answers decides, even when its number names no pattern.
    if (read(iidc::Format7BlockAddress(offset) + iidc::kF7ColorFilterId, &word))
      return PatternOfColorFilter(word);
  }
  return std::nullopt;
}

BayerChoice StartingBayer(const std::optional<int32_t>& cameraMosaic, const Session& session,
                          const Options& options) {
  BayerChoice choice = session.bayer;
  if (options.pattern || !cameraMosaic) return choice;
  choice.on = true;
  choice.pattern = *cameraMosaic;
  // A kernel from the options or a remembered one stays.
  if (options.kernel == 0 && !session.kernelRemembered) choice.kernel = tarvik::kKernel5x5;
  return choice;
}

}  // namespace viewer
