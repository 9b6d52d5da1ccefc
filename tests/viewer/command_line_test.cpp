// The viewer's command line: what each option sets, and the one-line refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "frame_layout.h"
#include "names.h"

namespace {

using Args = std::vector<std::string>;

// Feeds argument lists to the viewer's parser and checks either the options that come out or the
// message that explains a refusal. Accepted lines go through Parsed, which starts from default
// options, records a test failure with the parser's error text if the line is refused, and still
// returns what was set. Refused lines call the parser directly, because there both the false
// result and the text matter. PlaceIn serves as the expected value for file names and is also
// checked on its own against literal paths.
viewer::Options Parsed(const Args& args) {
  viewer::Options o;
  std::string error;
  EXPECT_TRUE(viewer::ParseCommandLine(args, &o, &error)) << error;
  return o;
}

TEST(ViewerCommandLine, TheScriptedFormSetsEveryField) {
  const viewer::Options o = Parsed({"--device",   "Simulated IIDC Camera",
                                    "--format",   "y800",
                                    "--size",     "640x480",
                                    "--rate",     "7.5",
                                    "--bayer",    "RG/GB",
                                    "--kernel",   "5x5",
                                    "--folder",   "C:\\shots",
                                    "--snapshot", "a.png",
                                    "--record",   "rec",
                                    "--frames",   "30",
                                    "--exit"});
  EXPECT_EQ(o.device, "Simulated IIDC Camera");
  // The argument was y800, so the parser puts the format name into upper case.
  EXPECT_EQ(o.format, "Y800");
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  // 7.5 has an exact binary form, so comparing the double with == is sound here.
  EXPECT_EQ(o.rate, 7.5);
  // The next line dereferences the pattern, so an unset one has to end the test here.
  ASSERT_TRUE(o.pattern);
  EXPECT_EQ(*o.pattern, tarvik::kRG_GB);
  EXPECT_EQ(o.kernel, tarvik::kKernel5x5);
  EXPECT_EQ(o.folder, "C:\\shots");
  // The expected path is built with PlaceIn so that this test does not depend on the separator it
  // inserts.
  EXPECT_EQ(o.snapshot, viewer::PlaceIn("C:\\shots", "a.png"));
  EXPECT_EQ(o.record, viewer::PlaceIn("C:\\shots", "rec"));
  EXPECT_EQ(o.frames, 30);
  EXPECT_TRUE(o.exit);
  EXPECT_FALSE(o.help);
}

// NAME.json named the recording NAME.json.json; relative names went to the working folder
// whatever --folder said.
TEST(ViewerCommandLine, RecordingNamesAndRelativeNamesInTheFolder) {
  // A recording's name is kept without its ending, whatever the ending's case: rec.json and
  // rec.RAW both become rec.
  EXPECT_EQ(Parsed({"--record", "rec.json"}).record, "rec");
  EXPECT_EQ(Parsed({"--record", "rec.RAW"}).record, "rec");
  EXPECT_EQ(Parsed({"--record", "rec"}).record, "rec");
  // PlaceIn("d", "n") gives d, one separator, n, so index 1 reads the separator in use and the
  // expectations below hold for either kind of slash.
  const char sep = viewer::PlaceIn("d", "n")[1];
  const std::string in = std::string("shots") + sep;
  viewer::Options o = Parsed({"--folder", "shots", "--snapshot", "a.png", "--record", "r.json"});
  EXPECT_EQ(o.snapshot, in + "a.png");
  EXPECT_EQ(o.record, in + "r");
  // A drive path and a \\server path are already complete, so the folder must not be put in front
  // of them.
  o = Parsed({"--folder", "shots", "--snapshot", "C:\\x\\a.png", "--record", "\\\\srv\\r"});
  EXPECT_EQ(o.snapshot, "C:\\x\\a.png");
  EXPECT_EQ(o.record, "\\\\srv\\r");
  EXPECT_EQ(Parsed({"--snapshot", "a.png"}).snapshot, "a.png");
  // A folder that already ends in a separator gets no second one.
  EXPECT_EQ(viewer::PlaceIn("C:\\shots\\", "sub\\a.png"), "C:\\shots\\sub\\a.png");
  EXPECT_EQ(viewer::PlaceIn("/tmp/", "a.png"), "/tmp/a.png");
  EXPECT_EQ(viewer::PlaceIn("/tmp", "/a.png"), "/a.png");
  // A drive letter counts as a complete path even with no slash after it.
  EXPECT_EQ(viewer::PlaceIn("/tmp", "d:a.png"), "d:a.png");
  // An empty name stays empty instead of turning into the folder itself.
  EXPECT_EQ(viewer::PlaceIn("/tmp", ""), "");
  std::string error;
  // Taking .json away leaves no name at all, so this is refused; the message quotes the argument
  // as it was typed.
  EXPECT_FALSE(viewer::ParseCommandLine({"--record", ".json"}, &o, &error));
  EXPECT_EQ(error, "option --record needs a name, not '.json'");
}

TEST(ViewerCommandLine, NothingGivenLeavesEverythingToTheSession) {
  const viewer::Options o = Parsed({});
  EXPECT_TRUE(o.device.empty());
  EXPECT_TRUE(o.format.empty());
  // Zero can stand for "not given" because the parser refuses 0 as a width and as a rate.
  EXPECT_EQ(o.width, 0);
  EXPECT_EQ(o.rate, 0);
  EXPECT_FALSE(o.pattern);
  EXPECT_EQ(o.kernel, 0);
  EXPECT_FALSE(o.exit);
}

TEST(ViewerCommandLine, ValuesAfterAnEqualsSignAndOtherSpellings) {
  viewer::Options o = Parsed({"--size=1600X1200", "--bayer=off", "--kernel=3X3", "--rate=15"});
  EXPECT_EQ(o.width, 1600);
  EXPECT_EQ(o.height, 1200);
  ASSERT_TRUE(o.pattern);
  // Off is a value of its own: the pattern is set and holds -1, whereas without --bayer it is not
  // set at all.
  EXPECT_EQ(*o.pattern, -1);
  EXPECT_EQ(o.kernel, tarvik::kKernel3x3);
  EXPECT_EQ(o.rate, 15);
  o = Parsed({"--bayer", "gbrg"});
  EXPECT_EQ(*o.pattern, tarvik::kGB_RG);
  // A pattern can also be given by number.
  o = Parsed({"--bayer", "3"});
  EXPECT_EQ(*o.pattern, tarvik::kGR_BG);
  EXPECT_TRUE(Parsed({"--help"}).help);
  EXPECT_TRUE(Parsed({"/?"}).help);
  EXPECT_TRUE(Parsed({"--exit"}).exit);  // exits after the first frame
}

TEST(ViewerCommandLine, RefusesWhatItCannotUse) {
  // Each message is a piece to be found in the error, so only some rows spell it out in full. The
  // rows with a bad --frames value also give --record, so that the number is what gets refused and
  // not the missing recording. 99999999999 does not fit a 32-bit width, and inf and nan are
  // spellings that common number parsers accept, so they need a refusal of their own.
  const struct {
    Args args;
    const char* message;
  } cases[] = {
      {{"--size", "640"}, "option --size needs WIDTHxHEIGHT, e.g. 640x480, not '640'"},
      {{"--size", "0x480"}, "needs WIDTHxHEIGHT"},
      {{"--size", "-640x480"}, "needs WIDTHxHEIGHT"},
      {{"--size", "640x-480"}, "needs WIDTHxHEIGHT"},
      {{"--size", "640x"}, "needs WIDTHxHEIGHT"},
      {{"--size", "99999999999x2"}, "needs WIDTHxHEIGHT"},
      {{"--rate", "0"}, "option --rate needs frames per second above 0, e.g. 15, not '0'"},
      {{"--rate", "fast"}, "option --rate needs frames per second"},
      {{"--rate", "15fps"}, "option --rate needs frames per second"},
      {{"--rate", "inf"}, "option --rate needs frames per second"},
      {{"--rate", "nan"}, "option --rate needs frames per second"},
      {{"--bayer", "RGGB2"}, "option --bayer needs GB/RG, BG/GR, RG/GB, GR/BG or off"},
      {{"--kernel", "7x7"}, "option --kernel needs 3x3, 5x5 or directional, not '7x7'"},
      {{"--format", "Y-8"}, "option --format needs a format name such as Y800"},
      {{"--format="}, "option --format needs a format name"},
      {{"--device", ""}, "option --device needs a camera's name"},
      {{"--frames", "0", "--record", "r"}, "option --frames needs a number of frames above 0"},
      {{"--frames", "ten", "--record", "r"}, "option --frames needs a number of frames above 0"},
      {{"--frames", "30"}, "--frames says how many frames to record: give --record NAME with it"},
      {{"--record", "r", "--exit"}, "--record with --exit needs --frames N"},
      {{"--device"}, "option --device needs a value"},
      {{"--speed", "2"}, "unknown option --speed (tarvik-view --help lists them)"},
      {{"camera"}, "unexpected argument 'camera' (options start with --)"},
      {{"--exit", "--exit"}, "option --exit is given twice"},
      {{"--size", "1x1", "--size=2x2"}, "option --size is given twice"},
  };
  for (const auto& c : cases) {
    // Fresh options for each row keep one refused line from influencing the next.
    viewer::Options o;
    std::string error;
    EXPECT_FALSE(viewer::ParseCommandLine(c.args, &o, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
  }
}

TEST(ViewerCommandLine, UsageNamesEveryOption) {
  // The list below is kept by hand: a new option is only checked for its place in the usage text
  // once it is added here.
  const std::string usage = viewer::UsageText();
  for (const char* option :
       {"--device", "--format", "--size", "--rate", "--bayer", "--kernel", "--folder", "--snapshot",
        "--record", "--frames", "--exit", "--save-session"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // Reports begin "tarvik-view: "; the usage that follows a refusal does not repeat it.
  EXPECT_EQ(usage.find("tarvik-view:"), std::string::npos);
}

}  // namespace
