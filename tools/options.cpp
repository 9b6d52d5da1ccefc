/*
 * Turns the argument list into an Options value. ParseOptions walks the arguments once, left to
 * right, and sorts them into flags, positional names and value options. A value option is looked
 * up in a table, whose entry points to a function that checks the text and writes it straight into
 * the Options. Those functions judge one value by itself; rules that join several options run
 * after the loop, so the order on the command line does not matter to them. A refused argument
 * ends the parse with a ToolError, and the half-filled Options is dropped.
 */
#include "options.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <vector>

#include "converter.h"
#include "pgm.h"
#include "text_parse.h"
#include "tool_error.h"

namespace tarvik {
namespace {

using text::ParseInt;

// What a value option does with its value; throws ToolError for a value it cannot take.
using ApplyFn = void (*)(const std::string& value, Options* o);

// Checks only that the text is a number; each caller applies its own range, if it has one.
int32_t NumberArgument(const std::string& option, const std::string& text) {
  int32_t v = 0;
  if (!ParseInt(text, &v)) {
    throw ToolError("option " + option + " needs a whole number, not '" + Shortened(text) + "'");
  }
  return v;
}

void ApplyKind(const std::string& value, Options* o) {
  if (!ParseKind(value, &o->nKind)) {
    throw ToolError("unknown kind '" + Shortened(value) + "' (expected " + KindChoices() + ")");
  }
  o->bHaveKind = true;
}

// "WxH" with two positive decimal numbers.
void ApplySize(const std::string& value, Options* o) {
  // The first x splits the value. The sign tests stand last because x must be a real position by
  // then; for a trailing x, value[x + 1] would be the string's terminating null. They make
  // -640x480 a malformed size rather than one out of range.
  size_t x = value.find_first_of("xX");
  int32_t w = 0, h = 0;
  if (x == std::string::npos || !ParseInt(value.substr(0, x), &w) ||
      !ParseInt(value.substr(x + 1), &h) || value[0] == '-' || value[x + 1] == '-') {
    throw ToolError("malformed --size '" + Shortened(value) +
                    "' (expected WIDTHxHEIGHT, e.g. 640x480)");
  }
  if (!FrameSizeOk(w, h)) throw ToolError("frame size " + value + " is " + files::SizeOutOfRange());
  o->bHaveSize = true;
  o->nWidth = w;
  o->nHeight = h;
}

void ApplyStride(const std::string& value, Options* o) {
  o->nStride = NumberArgument("--stride", value);
  // Zero is refused too: in Options it stands for packed rows, and later tests of nStride read it
  // as no --stride given.
  if (o->nStride < 1) throw ToolError("--stride must be a positive number of bytes, not " + value);
}

void ApplyBayer(const std::string& value, Options* o) {
  if (!ParsePattern(value, &o->nPattern)) {
    throw ToolError("unknown Bayer pattern '" + Shortened(value) + "' (expected " +
                    PatternChoices("0..3") + ")");
  }
  o->bBayer = true;
}

// Stores the number as it stands, without a range test, and switches Bayer on just as --bayer
// does.
void ApplyPatternNumber(const std::string& value, Options* o) {
  o->nPattern = NumberArgument("--pattern-number", value);
  o->bBayer = true;
}

void ApplyKernel(const std::string& value, Options* o) {
  if (!ParseKernel(value, &o->nAlgorithm)) {
    throw ToolError("unknown kernel '" + Shortened(value) + "' (expected " + KernelChoices() + ")");
  }
  o->bHaveAlgorithm = true;
}

void ApplyKernelNumber(const std::string& value, Options* o) {
  o->nAlgorithm = NumberArgument("--kernel-number", value);
  o->bHaveAlgorithm = true;
}

void ApplyGains(const std::string& value, Options* o) {
  const size_t npos = std::string::npos;
  // Exactly two commas must be present: b is npos when either is missing, and a third is refused.
  // For 100,120,90 the commas are at a = 3 and b = 7, so the middle part is 3 characters from
  // position 4. The gains are written while parsing, which is harmless on failure because the
  // throw discards the Options.
  size_t a = value.find(','), b = a == npos ? npos : value.find(',', a + 1);
  if (b == npos || value.find(',', b + 1) != npos || !ParseInt(value.substr(0, a), &o->nRGain) ||
      !ParseInt(value.substr(a + 1, b - a - 1), &o->nGGain) ||
      !ParseInt(value.substr(b + 1), &o->nBGain)) {
    throw ToolError("malformed --gains '" + Shortened(value) +
                    "' (expected R,G,B in hundredths, e.g. 100,100,100)");
  }
  o->bHaveGains = true;
}

void ApplyDataBits(const std::string& value, Options* o) {
  int32_t bits = NumberArgument("--data-bits", value);
  if (!DataBitsReadable(bits)) {
    throw ToolError("--data-bits must be 10, 12, 14 or 16, not " + value);
  }
  o->nDataBits = bits;
  o->bHaveDataBits = true;
}

void ApplyFps(const std::string& value, Options* o) {
  int32_t fps = NumberArgument("--fps", value);
  if (fps < 1 || fps > 1000) throw ToolError("--fps must lie in 1..1000, not " + value);
  o->nFps = fps;
  o->bHaveFps = true;
}

void ApplyThreads(const std::string& value, Options* o) {
  int32_t threads = NumberArgument("--threads", value);
  // Zero is no way to ask for the machine's cores, though it means that in Options; leaving the
  // option out does.
  if (threads < 1 || threads > kMaxThreads) {
    throw ToolError("--threads must lie in 1.." + std::to_string(kMaxThreads) + ", not " + value);
  }
  o->nThreads = threads;
}

void ApplyDepth(const std::string& value, Options* o) {
  o->nDepth = NumberArgument("--depth", value);
  if (o->nDepth != 8 && o->nDepth != 16) throw ToolError("--depth must be 8 or 16, not " + value);
}

void ApplyDemo(const std::string& value, Options* o) {
  o->bDemo = true;
  // The value of --demo is the output name, which is why ParseOptions returns for a demo before it
  // would ask for INPUT and OUTPUT.
  o->output = value;
}

// The options that take a value. Two options that set the same thing conflict.
struct ValueOption {
  const char* name;
  // Both the key for finding conflicts and words in the message: options that exclude each other
  // must have exactly the same string here.
  const char* sets;
  ApplyFn apply;
};
const ValueOption kValueOptions[] = {
    {"--kind", "the kind", ApplyKind},
    {"--size", "the size", ApplySize},
    {"--stride", "the row stride", ApplyStride},
    {"--bayer", "the Bayer pattern", ApplyBayer},
    {"--pattern-number", "the Bayer pattern", ApplyPatternNumber},
    {"--kernel", "the kernel", ApplyKernel},
    {"--kernel-number", "the kernel", ApplyKernelNumber},
    {"--gains", "the gains", ApplyGains},
    {"--data-bits", "the data bits", ApplyDataBits},
    {"--fps", "the frame rate", ApplyFps},
    {"--threads", "the threads", ApplyThreads},
    {"--depth", "the output depth", ApplyDepth},
    {"--demo", "the demo output", ApplyDemo},
};

// Matches whole names only, so an abbreviation such as --kern gives null and is reported as
// unknown.
const ValueOption* FindValueOption(const std::string& name) {
  for (const ValueOption& v : kValueOptions) {
    if (name == v.name) return &v;
  }
  return nullptr;
}

// Refuses an option when an earlier one set the same thing; `given` maps that to the option.
void RefuseRepeat(const ValueOption& option, std::map<std::string, std::string>* given) {
  // emplace leaves an existing entry alone and returns it, so it->second is the earlier option.
  // With --kernel followed by --kernel-number, both keyed "the kernel", it holds --kernel and the
  // message names both.
  auto [it, first] = given->emplace(option.sets, option.name);
  if (first) return;
  if (it->second == option.name) {
    throw ToolError(std::string("option ") + option.name + " is given twice");
  }
  throw ToolError("options " + it->second + " and " + option.name + " both set " + option.sets +
                  "; give one of them");
}

// A flag added here needs its own branch in ParseOptions as well, where anything but --one-push
// counts as a request for help.
bool IsFlag(const std::string& name) {
  return name == "--help" || name == "-h" || name == "--one-push";
}

}  // namespace

// Leaves *kind untouched when the name is unknown.
bool ParseKind(const std::string& text, InputKind* kind) {
  const PixelKind* k = PixelKindNamed(text::Upper(text).c_str());
  if (k) *kind = k->kind;
  return k != nullptr;
}

Options ParseOptions(int argc, const char* const* argv) {
  Options o;
  std::vector<std::string> positional;
  std::map<std::string, std::string> given;
  bool optionsEnd = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone - is a positional name, as is an empty argument; after -- even -x.raw is one.
    if (optionsEnd || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (IsFlag(arg)) {
      if (arg == "--one-push") {
        o.bOnePush = true;
      } else {
        o.bHelp = true;
      }
      continue;
    }
    std::string name = arg, value;
    // Only the first = splits, so --demo=a=b.ppm has the value a=b.ppm.
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      if (IsFlag(name)) throw ToolError("option " + name + " takes no value");
    }
    const ValueOption* option = FindValueOption(name);
    if (!option) throw ToolError("unknown option '" + Shortened(name) + "' (see --help)");
    // Tests for the = and not for an empty value: --stride= passes on an empty text instead of
    // swallowing the next argument.
    if (eq == std::string::npos) {
      if (i + 1 >= argc) throw ToolError("option " + name + " needs a value");
      // The next argument is the value whatever it looks like, so --demo - writes to standard
      // output.
      value = argv[++i];
    }
    RefuseRepeat(*option, &given);
    option->apply(value, &o);
  }
  // Help skips the rules below, so it needs no INPUT or OUTPUT, but a bad argument before or after
  // it has already thrown.
  if (o.bHelp) return o;
  if (o.bDemo) {
    if (o.nDepth != 8) throw ToolError("--demo converts an 8-bit mosaic; --depth does not apply");
    if (!positional.empty())
      throw ToolError("--demo takes no INPUT or OUTPUT besides its own file");
    // nStride needs no flag of its own, since a given stride is at least 1. bBayer also catches
    // --pattern-number; kernel and gains stay free to choose.
    if (o.bHaveKind || o.bHaveSize || o.nStride || o.bBayer) {
      throw ToolError(
          "--demo fixes kind, size, layout and pattern; --kind, --size, --stride and --bayer do "
          "not apply");
    }
    return o;
  }
  if (positional.size() < 2)
    throw ToolError("missing arguments: INPUT and OUTPUT are needed (see --help)");
  if (positional.size() > 2)
    throw ToolError("too many arguments: '" + Shortened(positional[2]) +
                    "' (only INPUT and OUTPUT)");
  o.input = positional[0];
  o.output = positional[1];
  return o;
}

}  // namespace tarvik
