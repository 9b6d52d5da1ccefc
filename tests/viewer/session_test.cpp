// The session the viewer remembers, and the command line over it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "session.h"

namespace {

using Values = std::map<std::string, std::string>;

// Stands in for the stored settings. A name that is not there reads as an empty text, the same as
// a value never saved.
viewer::Session FromValues(const Values& values) {
  return viewer::SessionFrom([&](const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  });
}

// Every field differs from an empty session's, so one lost on the way out or back would show.
TEST(ViewerSession, ValuesRoundTrip) {
  viewer::Session s;
  s.device = "Simulated IIDC Camera";
  s.format = {"Y800", 1600, 1200, 7.5, true};
  s.bayer = {true, tarvik::kRG_GB, tarvik::kKernel5x5};
  s.folder = "C:\\shots";
  Values values;
  for (const auto& [name, text] : viewer::SessionValues(s)) values[name] = text;
  // Compares the whole map, so a renamed, missing or extra name fails too. The rate is text with
  // three decimals, and pattern and kernel are saved as readable names, not as numbers.
  EXPECT_EQ(values, (Values{{"Device", "Simulated IIDC Camera"},
                            {"Format", "Y800"},
                            {"Width", "1600"},
                            {"Height", "1200"},
                            {"Rate", "7.500"},
                            {"Format7", "1"},
                            {"Bayer", "RG/GB"},
                            {"Kernel", "5x5"},
                            {"Folder", "C:\\shots"}}));
  const viewer::Session back = FromValues(values);
  EXPECT_EQ(back.device, s.device);
  EXPECT_EQ(back.format.format, "Y800");
  EXPECT_EQ(back.format.width, 1600);
  EXPECT_EQ(back.format.height, 1200);
  EXPECT_EQ(back.format.rate, 7.5);
  // format7 may be unset, so it is checked before it is read.
  ASSERT_TRUE(back.format.format7);
  EXPECT_TRUE(*back.format.format7);
  EXPECT_TRUE(back.bayer.on);
  EXPECT_EQ(back.bayer.pattern, tarvik::kRG_GB);
  EXPECT_EQ(back.bayer.kernel, tarvik::kKernel5x5);
  EXPECT_EQ(back.folder, "C:\\shots");
}

// A bad value counts as missing and does not spoil the others: the numbers become 0, format7 stays
// unset, Bayer stays off and the kernel becomes 3x3.
TEST(ViewerSession, ValuesThatDoNotParseAreNotThere) {
  const viewer::Session s = FromValues({{"Width", "-5"},
                                        {"Height", "12x"},
                                        {"Rate", "0"},
                                        {"Format7", "yes"},
                                        {"Bayer", "purple"},
                                        {"Kernel", "9x9"}});
  EXPECT_EQ(s.format.width, 0);
  EXPECT_EQ(s.format.height, 0);
  EXPECT_EQ(s.format.rate, 0);
  EXPECT_FALSE(s.format.format7);
  EXPECT_FALSE(s.bayer.on);
  EXPECT_EQ(s.bayer.kernel, tarvik::kKernel3x3);
  // A number followed by other text is refused whole, not read as 30.
  EXPECT_EQ(FromValues({{"Rate", "30fps"}}).format.rate, 0);
  const viewer::Session empty = FromValues({});
  EXPECT_TRUE(empty.device.empty());
  EXPECT_FALSE(empty.bayer.on);
}

TEST(ViewerSession, CommandLineOverTheRememberedSession) {
  viewer::Session last;
  last.device = "Camera A";
  last.format = {"Y800", 640, 480, 15, false};
  last.bayer = {true, tarvik::kGB_RG, tarvik::kKernel5x5};
  last.folder = "old";

  // With no options given, the remembered session comes through.
  viewer::Options o;
  viewer::Session s = viewer::WithOptions(last, o);
  EXPECT_EQ(s.device, "Camera A");
  EXPECT_EQ(s.format.width, 640);
  EXPECT_EQ(s.format.rate, 15);

  // Naming the same camera keeps its format. A new size replaces the old one, while the format's
  // name and rate stay.
  o.device = "Camera A";
  o.width = 1600;
  o.height = 1200;
  // A pattern of -1 turns Bayer off; the kernel is still remembered for the next time it is on.
  o.pattern = -1;
  s = viewer::WithOptions(last, o);
  EXPECT_EQ(s.format.format, "Y800");
  EXPECT_EQ(s.format.width, 1600);
  EXPECT_EQ(s.format.rate, 15);
  // Tests that the field is unset. The remembered value was a set false, which would convert to
  // true here.
  EXPECT_FALSE(s.format.format7) << "a size from the command line may be either";
  EXPECT_FALSE(s.bayer.on);
  EXPECT_EQ(s.bayer.kernel, tarvik::kKernel5x5);

  // Another camera: the last camera's format does not apply to it.
  viewer::Options other;
  // The Bayer choice is not tied to the camera and survives the change.
  other.device = "Camera B";
  s = viewer::WithOptions(last, other);
  EXPECT_EQ(s.device, "Camera B");
  EXPECT_TRUE(s.format.format.empty());
  EXPECT_EQ(s.format.width, 0);
  EXPECT_TRUE(s.bayer.on);

  // Another format: its own size and rate, unless given.
  viewer::Options y422;
  // The remembered 640x480 belonged to Y800, so the width falls back to 0, while the rate given
  // here is used.
  y422.format = "Y422";
  y422.rate = 7.5;
  y422.pattern = tarvik::kGR_BG;
  y422.kernel = tarvik::kKernel3x3;
  y422.folder = "new";
  s = viewer::WithOptions(last, y422);
  EXPECT_EQ(s.format.format, "Y422");
  EXPECT_EQ(s.format.width, 0);
  EXPECT_EQ(s.format.rate, 7.5);
  EXPECT_TRUE(s.bayer.on);
  EXPECT_EQ(s.bayer.pattern, tarvik::kGR_BG);
  EXPECT_EQ(s.bayer.kernel, tarvik::kKernel3x3);
  EXPECT_EQ(s.folder, "new");
}

}  // namespace
