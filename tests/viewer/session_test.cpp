// The session the viewer remembers, and the command line over it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "session.h"

namespace {

using Values = std::map<std::string, std::string>;

// Reads a session from a map in place of the real store. A name that is not in the map reads as an
// empty text, which SessionFrom treats as a value that was never saved.
viewer::Session FromValues(const Values& values) {
  return viewer::SessionFrom([&](const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  });
}

TEST(ViewerSession, ValuesRoundTrip) {
  viewer::Session s;
  s.device = "Simulated IIDC Camera";
  s.format = {"Y800", 1600, 1200, 7.5, true};
  s.bayer = {true, tarvik::kRG_GB, tarvik::kKernel5x5, {128, 100, 79}};
  s.folder = "C:\\shots";
  Values values;
  for (const auto& [name, text] : viewer::SessionValues(s)) values[name] = text;
  // The whole map is compared, so a value added, dropped or renamed fails here. These names and
  // spellings are what an already saved session holds, and changing one would lose that setting at
  // the next start.
  EXPECT_EQ(values, (Values{{"Device", "Simulated IIDC Camera"},
                            {"Format", "Y800"},
                            {"Width", "1600"},
                            {"Height", "1200"},
                            {"Rate", "7.500"},
                            {"Format7", "1"},
                            {"Bayer", "RG/GB"},
                            {"Kernel", "5x5"},
                            {"Gains", "128 100 79"},
                            {"Folder", "C:\\shots"}}));
  const viewer::Session back = FromValues(values);
  EXPECT_EQ(back.device, s.device);
  EXPECT_EQ(back.format.format, "Y800");
  EXPECT_EQ(back.format.width, 1600);
  EXPECT_EQ(back.format.height, 1200);
  EXPECT_EQ(back.format.rate, 7.5);
  // format7 has three states: yes, no and not known. It has to be checked before it is read, as
  // reading an empty optional is undefined.
  ASSERT_TRUE(back.format.format7);
  EXPECT_TRUE(*back.format.format7);
  EXPECT_TRUE(back.bayer.on);
  EXPECT_EQ(back.bayer.pattern, tarvik::kRG_GB);
  EXPECT_EQ(back.bayer.kernel, tarvik::kKernel5x5);
  EXPECT_EQ(back.folder, "C:\\shots");
  // The white balance comes back with the rest (a restart forgot it).
  EXPECT_EQ(back.bayer.gains[0], 128);
  EXPECT_EQ(back.bayer.gains[1], 100);
  EXPECT_EQ(back.bayer.gains[2], 79);
}

TEST(ViewerSession, ValuesThatDoNotParseAreNotThere) {
  // Each bad value falls back to its own default and does not spoil the rest. A size or rate of 0
  // means none remembered, so "0" and "-5" end up the same as no value.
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
  // The whole text has to be a number. Reading the 30 and ignoring the rest would accept damaged
  // values.
  EXPECT_EQ(FromValues({{"Rate", "30fps"}}).format.rate, 0);
  // The three gains are taken together or not at all: "128 100" gives 100 for red, not 128. Too
  // few or too many numbers, zero, negative or too large ones and trailing characters all lead to
  // the neutral 100.
  for (const char* gains : {"128 100", "128 100 80 5", "0 100 100", "100 -5 100", "a b c",
                            "100 100 100x", "100 100 20000"}) {
    const viewer::Session g = FromValues({{"Gains", gains}});
    EXPECT_EQ(g.bayer.gains[0], 100) << gains;
    EXPECT_EQ(g.bayer.gains[1], 100) << gains;
    EXPECT_EQ(g.bayer.gains[2], 100) << gains;
  }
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

  viewer::Options o;
  // Options that were not given change nothing.
  viewer::Session s = viewer::WithOptions(last, o);
  EXPECT_EQ(s.device, "Camera A");
  EXPECT_EQ(s.format.width, 640);
  EXPECT_EQ(s.format.rate, 15);

  // Naming the camera that is already remembered does not count as a change, so its format and
  // rate stay.
  o.device = "Camera A";
  o.width = 1600;
  o.height = 1200;
  // -1 switches the conversion off, which differs from giving no pattern at all. The remembered
  // kernel is kept for when it is switched on again.
  o.pattern = -1;
  s = viewer::WithOptions(last, o);
  EXPECT_EQ(s.format.format, "Y800");
  EXPECT_EQ(s.format.width, 1600);
  EXPECT_EQ(s.format.rate, 15);
  // The remembered value was "no", so this checks that the optional is empty now, not that it
  // holds false.
  EXPECT_FALSE(s.format.format7) << "a size from the command line may be either";
  EXPECT_FALSE(s.bayer.on);
  EXPECT_EQ(s.bayer.kernel, tarvik::kKernel5x5);

  // Another camera: the last camera's format does not apply to it.
  viewer::Options other;
  other.device = "Camera B";
  s = viewer::WithOptions(last, other);
  EXPECT_EQ(s.device, "Camera B");
  EXPECT_TRUE(s.format.format.empty());
  EXPECT_EQ(s.format.width, 0);
  // The Bayer choice is not tied to the camera and is carried over.
  EXPECT_TRUE(s.bayer.on);

  // Another format: its own size and rate, unless given.
  viewer::Options y422;
  y422.format = "Y422";
  y422.rate = 7.5;
  y422.pattern = tarvik::kGR_BG;
  y422.kernel = tarvik::kKernel3x3;
  y422.folder = "new";
  s = viewer::WithOptions(last, y422);
  EXPECT_EQ(s.format.format, "Y422");
  // 640x480 belonged to Y800 and may not exist in Y422, so the size goes back to none. The rate is
  // 7.5 because it was given; the remembered 15 would have been dropped too.
  EXPECT_EQ(s.format.width, 0);
  EXPECT_EQ(s.format.rate, 7.5);
  EXPECT_TRUE(s.bayer.on);
  EXPECT_EQ(s.bayer.pattern, tarvik::kGR_BG);
  EXPECT_EQ(s.bayer.kernel, tarvik::kKernel3x3);
  EXPECT_EQ(s.folder, "new");
}

// A run with options leaves the session alone unless it asks (a failed scripted run once
// replaced the user's session with its own format).
TEST(ViewerSession, OnlyAPlainStartOrSaveSessionChangesIt) {
  viewer::Options plain;
  EXPECT_TRUE(viewer::SavesSession(plain));
  viewer::Options o;
  o.format = "Y411";
  EXPECT_FALSE(viewer::SavesSession(o));
  o.saveSession = true;
  EXPECT_TRUE(viewer::SavesSession(o));
  // Each case starts from fresh options and sets just its own, which shows that one option is
  // enough to keep the session from being saved.
  const auto with = [](void (*set)(viewer::Options*)) {
    viewer::Options one;
    set(&one);
    return viewer::SavesSession(one);
  };
  EXPECT_FALSE(with([](viewer::Options* x) { x->device = "Camera A"; }));
  EXPECT_FALSE(with([](viewer::Options* x) { x->width = 640, x->height = 480; }));
  EXPECT_FALSE(with([](viewer::Options* x) { x->rate = 15; }));
  // Switching the conversion off is an option like the others, although -1 names no pattern.
  EXPECT_FALSE(with([](viewer::Options* x) { x->pattern = -1; }));
  EXPECT_FALSE(with([](viewer::Options* x) { x->kernel = tarvik::kKernel5x5; }));
  EXPECT_FALSE(with([](viewer::Options* x) { x->folder = "C:\\shots"; }));
  EXPECT_FALSE(with([](viewer::Options* x) { x->snapshot = "a.png"; }));
  EXPECT_FALSE(with([](viewer::Options* x) { x->record = "rec"; }));
  EXPECT_FALSE(with([](viewer::Options* x) { x->exit = true; }));
}

TEST(ViewerSession, CamerasAreFoundByNameInAnyCase) {
  const std::vector<std::string> names = {"Simulated IIDC Camera", "USB Camera", "usb camera"};
  EXPECT_EQ(viewer::CameraIndex(names, "Simulated IIDC Camera"), 0);
  EXPECT_EQ(viewer::CameraIndex(names, "simulated iidc camera"), 0);
  EXPECT_EQ(viewer::CameraIndex(names, "SIMULATED IIDC CAMERA"), 0);
  // The exact name first, where two differ only in case.
  EXPECT_EQ(viewer::CameraIndex(names, "usb camera"), 2);
  // Neither name matches exactly, so the first that matches without case is taken.
  EXPECT_EQ(viewer::CameraIndex(names, "Usb Camera"), 1);
  // Part of a name is not enough, and an empty name, as in a session without a camera, finds none.
  EXPECT_EQ(viewer::CameraIndex(names, "Simulated"), -1);
  EXPECT_EQ(viewer::CameraIndex(names, ""), -1);
  EXPECT_EQ(viewer::CameraIndex({}, "USB Camera"), -1);
}

}  // namespace
