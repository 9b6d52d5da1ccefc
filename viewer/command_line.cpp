/*
 * Reads the viewer's arguments into an Options value, refusing the first fault with a one-line
 * message. ParseCommandLine splits each argument into name and value and hands those with a value
 * to Apply, which checks and stores one option. Rules that join several options are tested after
 * the loop, because the options may come in any order. Fields left at their defaults mean "not
 * given", and SavesSession relies on that to tell a plain start from a scripted one.
 */
#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include "bayer_choices.h"
#include "names.h"
#include "recording.h"
#include "text_parse.h"

namespace viewer {
namespace {

using text::ParseInt;
using text::Upper;

// Splits at the first x of either case: 640x480 gives 640 and 480. Width may already be stored
// when the height fails, so the caller must drop the result on false.
bool ParseSize(const std::string& text, int32_t* width, int32_t* height) {
  const size_t x = text.find_first_of("xX");
  return x != std::string::npos && text[0] != '-' && x + 1 < text.size() && text[x + 1] != '-' &&
         ParseInt(text.substr(0, x), width) && ParseInt(text.substr(x + 1), height) && *width > 0 &&
         *height > 0;
}

// A positive decimal number, the whole text.
bool ParseRate(const std::string& text, double* rate) {
  // strtod would skip leading white space, so it is refused here.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be used up, so 15fps fails at the f. errno catches 1e999, !(v > 0) refuses
  // NaN along with zero and negatives, and isfinite refuses a typed inf.
  if (errno != 0 || *end != '\0' || !(v > 0) || !std::isfinite(v)) return false;
  *rate = v;
  return true;
}

// Stores one option in *o, or returns false with *error set. Some branches store before they have
// finished checking, which does no harm as long as *o is the caller's working copy.
bool Apply(const std::string& name, const std::string& value, Options* o, std::string* error) {
  auto fail = [&](const std::string& expected) {
    *error = "option " + name + " needs " + expected + ", not '" + value + "'";
    return false;
  };
  if (name == "--device") {
    if (value.empty()) return fail("a camera's name");
    o->device = value;
  } else if (name == "--format") {
    o->format = Upper(value);
    for (char c : o->format)
      if (!std::isalnum(static_cast<unsigned char>(c))) return fail("a format name such as Y800");
    if (o->format.empty()) return fail("a format name such as Y800");
  } else if (name == "--size") {
    if (!ParseSize(value, &o->width, &o->height)) return fail("WIDTHxHEIGHT, e.g. 640x480");
  } else if (name == "--rate") {
    if (!ParseRate(value, &o->rate)) return fail("frames per second above 0, e.g. 15");
  } else if (name == "--bayer") {
    int32_t pattern = 0;
    // Off is stored as -1 and not left unset, since an empty optional means that the option was
    // not given.
    if (Upper(value) == "OFF")
      o->pattern = -1;
    else if (tarvik::ParsePattern(value, &pattern))
      o->pattern = pattern;
    else
      return fail(tarvik::PatternChoices("off"));
  } else if (name == "--kernel") {
    if (!tarvik::ParseKernel(value, &o->kernel)) return fail(tarvik::KernelChoices());
  } else if (name == "--folder") {
    if (value.empty()) return fail("a folder");
    o->folder = value;
  } else if (name == "--snapshot") {
    if (value.empty()) return fail("a file name");
    o->snapshot = value;
  } else if (name == "--record") {
    if (value.empty()) return fail("a name");
    // NameOf reduces NAME.json and NAME.raw to NAME; a value of which nothing remains is refused
    // as well.
    o->record = recording::NameOf(value);
    if (o->record.empty()) return fail("a name");
  } else if (name == "--frames") {
    int32_t frames = 0;
    if (!ParseInt(value, &frames) || frames < 1) return fail("a number of frames above 0");
    o->frames = frames;
  } else {
    *error = "unknown option " + name + " (tarvik-view --help lists them)";
    return false;
  }
  return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error) {
  // A working copy: *options stays untouched unless the whole command line is accepted.
  Options o;
  std::set<std::string> given;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    // Tested before the -- rule below, which -h and /? would fail.
    const bool flag = name == "--exit" || name == "--save-session" || name == "--help" ||
                      name == "-h" || name == "/?";
    if (!flag && name.rfind("--", 0) != 0) {
      *error = "unexpected argument '" + name + "' (options start with --)";
      return false;
    }
    // Only the first = separates, so --folder=a=b gives the value a=b.
    const size_t equals = name.find('=');
    if (!flag && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    } else if (!flag) {
      if (i + 1 >= args.size()) {
        *error = "option " + name + " needs a value";
        return false;
      }
      // Taken as the value whatever it looks like: after --snapshot, even a word starting with --
      // is the file name. The ++i keeps the loop from reading it as an option.
      value = args[++i];
    }
    // Inserted after the split, so --size=640x480 and --size 640x480 count as the same option.
    if (!given.insert(name).second) {
      *error = "option " + name + " is given twice";
      return false;
    }
    if (name == "--exit")
      o.exit = true;
    else if (name == "--save-session")
      o.saveSession = true;
    else if (flag)
      o.help = true;
    else if (!Apply(name, value, &o, error))
      return false;
  }
  // Apply refuses counts below 1, so 0 frames can only mean that --frames was not given.
  if (o.frames > 0 && o.record.empty()) {
    *error = "--frames says how many frames to record: give --record NAME with it";
    return false;
  }
  if (o.exit && !o.record.empty() && o.frames == 0) {
    *error = "--record with --exit needs --frames N (the recording would never end)";
    return false;
  }
  // Done after the loop so that --folder works wherever it stands among the arguments.
  o.snapshot = PlaceIn(o.folder, o.snapshot);
  o.record = PlaceIn(o.folder, o.record);
  *options = o;
  return true;
}

// Each value tested is the default its option cannot be given as; height needs no test because
// ParseSize sets it with width, nor frames because it requires --record. A new option needs its
// own test here, or a run with that option alone would count as plain.
bool SavesSession(const Options& o) {
  const bool plain = o.device.empty() && o.format.empty() && o.width == 0 && o.rate == 0 &&
                     !o.pattern && o.kernel == 0 && o.folder.empty() && o.snapshot.empty() &&
                     o.record.empty() && !o.exit;
  return plain || o.saveSession;
}

// The literals join into one string, so every line needs its own \n. Option names and accepted
// values are repeated by hand from Apply and ParseCommandLine.
std::string UsageText() {
  return "tarvik-view shows an IIDC camera through the YUV codec and takes snapshots and\n"
         "recordings.\n"
         "\n"
         "tarvik-view [--device NAME] [--format KIND] [--size WxH] [--rate FPS]\n"
         "            [--bayer P|off] [--kernel K] [--folder DIR]\n"
         "            [--snapshot FILE] [--record NAME --frames N] [--exit]\n"
         "            [--save-session]\n"
         "\n"
         "  --device NAME     the camera, by the name the camera list shows (in any case)\n"
         "  --format KIND     Y411, Y422, Y444, Y800, Y160 or RGB24, as the camera lists them\n"
         "  --size WxH        a size the camera offers for the format, e.g. 640x480\n"
         "  --rate FPS        one of the format's frame rates, e.g. 15 or 7.5\n"
         "  --bayer P         Bayer conversion of Y800 and Y160: GB/RG, BG/GR, RG/GB, GR/BG\n"
         "                    or off\n"
         "  --kernel K        the demosaic kernel: 3x3, 5x5 or directional\n"
         "  --folder DIR      an existing folder, where automatically named snapshots and\n"
         "                    recordings go, and the relative names below\n"
         "  --snapshot FILE   saves the first frame shown as FILE (.png or .bmp)\n"
         "  --record NAME     records the camera's frames as NAME.raw and NAME.json (NAME.json\n"
         "                    names the same)\n"
         "  --frames N        ... N frames, then stops recording\n"
         "  --exit            ends the program when the snapshot and the recording are done;\n"
         "                    errors go to standard error and the exit code (0 done, 1 failed,\n"
         "                    2 bad command line) instead of message boxes\n"
         "\n"
         "  --save-session    keeps the options for the next session\n"
         "\n"
         "Options not given take the values of the last session; a run with options leaves\n"
         "the session as it was unless it says --save-session.\n";
}

}  // namespace viewer
