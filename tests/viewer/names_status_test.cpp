// Automatic file names, the status bar's texts, the window's geometry and the scripted run.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "names.h"
#include "script.h"
#include "status.h"

namespace {

#ifdef _WIN32
// The separator TimedName puts between a folder that ends in none and the file name. Of the cases
// below, just "shots" needs it.
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

// Month, day, hour, minute and second are padded with zeros to two digits, so sorting the names as
// text sorts them by time. Without padding, month 10 would come before month 3.
TEST(ViewerNames, TimedNamesSortByTime) {
  const viewer::LocalTime t{2026, 3, 4, 5, 6, 7};
  EXPECT_EQ(viewer::TimedName("", t), "tarvik-20260304-050607");
  EXPECT_EQ(viewer::TimedName("C:\\shots\\", t), "C:\\shots\\tarvik-20260304-050607");
  EXPECT_EQ(viewer::TimedName("/tmp/", t), "/tmp/tarvik-20260304-050607");
  // A folder that already ends in a separator is used as it stands, and both kinds of slash count
  // as one on every platform. A bare folder gets the platform's own.
  EXPECT_EQ(viewer::TimedName("shots", t), "shots" + kSep + "tarvik-20260304-050607");
}

// A name is free when it exists with none of the extensions asked for. The plain name is tried
// first, then numbers from 2 up.
TEST(ViewerNames, FreeNameSkipsNamesTakenWithAnyExtension) {
  std::set<std::string> files = {"a.png", "a-2.json", "a-3.raw"};
  // The set is captured by reference, so the file inserted further down is seen by the calls after
  // it.
  auto exists = [&](const std::string& path) { return files.count(path) > 0; };
  // a.png is taken. a-2 exists as .json, which does not matter to a caller that writes just .png.
  EXPECT_EQ(viewer::FreeName("a", {".png"}, exists), "a-2");
  EXPECT_EQ(viewer::FreeName("a", {".raw", ".json"}, exists), "a");
  files.insert("a.raw");
  // With a.raw there, "a" falls out. a-2 is taken by its .json and a-3 by its .raw, so a-4 is the
  // first name free for both files of the pair.
  EXPECT_EQ(viewer::FreeName("a", {".raw", ".json"}, exists), "a-4");
  EXPECT_EQ(viewer::FreeName("b", {".png"}, exists), "b");
  // When every name is reported as taken the search still ends, with number 10000.
  EXPECT_EQ(viewer::FreeName("c", {".png"}, [](const std::string&) { return true; }), "c-10000");
}

TEST(ViewerNames, PictureTypeByExtension) {
  EXPECT_EQ(viewer::PictureTypeOf("a.png"), viewer::PictureType::kPng);
  EXPECT_EQ(viewer::PictureTypeOf("C:\\x\\A.PNG"), viewer::PictureType::kPng);
  EXPECT_EQ(viewer::PictureTypeOf("a.Bmp"), viewer::PictureType::kBmp);
  EXPECT_EQ(viewer::PictureTypeOf("a.jpg"), viewer::PictureType::kUnknown);
  // A name without a dot has no extension, even if it spells one.
  EXPECT_EQ(viewer::PictureTypeOf("png"), viewer::PictureType::kUnknown);
}

TEST(ViewerStatus, PartsNameDeviceFormatRateDropsRecordingAndWhiteBalance) {
  viewer::StatusInfo info;
  // There are always eight parts in a fixed order. One with nothing to say stays as an empty text,
  // so that the places of the others do not shift.
  EXPECT_EQ(viewer::StatusParts(info),
            (std::vector<std::string>{"No camera", "", "-- fps", "dropped: not counted", "", "", "",
                                      ""}));
  info.device = "Simulated IIDC Camera";
  info.format = "Y800";
  info.width = 640;
  info.height = 480;
  info.fps = 29.96;
  info.frames = 1234;
  info.dropped = 3;
  info.recorded = 12;
  // Gains are in hundredths: 128 is shown as 1.28.
  info.whiteBalance = viewer::OnePushText(128, 100, 79);
  info.note = "saved a.png";
  info.pixel = "x 4 y 2  raw 70  R 4 G 2 B 6";
  EXPECT_EQ(viewer::StatusParts(info),
            (std::vector<std::string>{"Simulated IIDC Camera", "Y800 640x480", "30.0 fps",
                                      "frame 1234, dropped 3", "recording: 12 frames",
                                      "white balance R 1.28 G 1.00 B 0.79", "saved a.png",
                                      "x 4 y 2  raw 70  R 4 G 2 B 6"}));
  // A negative count means that the drops are unknown. That must not read as zero drops, and the
  // frame number is still shown.
  info.dropped = -1;
  EXPECT_EQ(viewer::StatusParts(info)[3], "frame 1234, dropped: not counted");
  EXPECT_DOUBLE_EQ(viewer::MeasuredRate(15, 500), 30.0);
  // No time passed gives a rate of 0 instead of a division by zero.
  EXPECT_EQ(viewer::MeasuredRate(15, 0), 0);
}

// Counts read every 500 ms at 15 fps come as 7 and 8 frames: a half-second reading jumped
// between 14.0 and 16.0.
TEST(ViewerStatus, TheRateIsSteadyOverSeconds) {
  viewer::RateMeter meter;
  // A negative rate means not known yet. One reading is not enough, since a rate needs the
  // difference between two.
  EXPECT_LT(meter.Rate(), 0);
  meter.Add(1000, 0);
  EXPECT_LT(meter.Rate(), 0);
  int64_t frames = 0;
  for (uint32_t ms = 1500; ms <= 10000; ms += 500) {
    // Odd half seconds bring 7 frames and even ones 8, which makes 15 in each whole second.
    frames += (ms / 500) % 2 ? 7 : 8;
    meter.Add(ms, frames);
    if (ms >= 4000) {
      EXPECT_NEAR(meter.Rate(), 15.0, 0.2) << ms;
    }
  }
  // A change of rate shows within the span.
  for (uint32_t ms = 10500; ms <= 10000 + viewer::RateMeter::kSpanMs + 500; ms += 500) {
    // 15 frames in each 500 ms are 30 a second. The loop runs 500 ms longer than the meter's span,
    // so no reading from the slower time is left to pull the result down.
    frames += 15;
    meter.Add(ms, frames);
  }
  EXPECT_NEAR(meter.Rate(), 30.0, 0.2);
  // The tick counter wraps.
  viewer::RateMeter wrapping;
  // The difference is taken in unsigned 32-bit arithmetic: 1000 - 0xFFFFFC18 is 2000 ms, and 60
  // frames in 2 s are 30 a second.
  wrapping.Add(0xFFFFFC18u, 0);  // 1 s before the wrap
  wrapping.Add(1000, 60);
  EXPECT_NEAR(wrapping.Rate(), 30.0, 1e-9);
  wrapping.Reset();
  EXPECT_LT(wrapping.Rate(), 0);
}

// The parts were fixed at 190..900 px: in the 640 px window the white balance and the note
// lay beyond its edge.
TEST(ViewerStatus, PartsTakeTheirTextsWidthsAndKeepWhatTheUserDidInSight) {
  // device, format, rate, dropped, recording, white balance, note
  const std::vector<int32_t> needed = {150, 100, 60, 80, 0, 230, 260};
  std::vector<int32_t> edges = viewer::StatusPartEdges(needed, 2000);
  // Each edge is the sum of the widths up to it. The empty recording part ends where it begins, at
  // 390, and -1 lets the last part run to the end of the bar.
  EXPECT_EQ(edges, (std::vector<int32_t>{150, 250, 310, 390, 390, 620, -1}));
  // 640 px: the note and the white balance first, then what fits.
  edges = viewer::StatusPartEdges(needed, 640);
  ASSERT_EQ(edges.size(), needed.size());
  // A part begins at the edge before it. The -1 of the last part has to be read as the bar's 640
  // px to give a width.
  const auto width = [&](size_t i) {
    const int32_t left = i == 0 ? 0 : edges[i - 1];
    const int32_t right = edges[i] < 0 ? 640 : edges[i];
    return right - left;
  };
  EXPECT_GE(width(5), 230);
  EXPECT_GE(width(6), 260);
  EXPECT_LE(edges[5], 640 - 260);
  // The note's 260 and the white balance's 230 leave 150 px. The format takes 100 of them, and the
  // 50 left are too few for the device (150), the rate (60) or the dropped count (80).
  EXPECT_EQ(width(1), 100) << "the format fits beside them";
  EXPECT_EQ(width(0), 0) << "the device does not";
  // The last edge is left out, because its -1 is no position. The others may never run backwards.
  for (size_t i = 1; i + 1 < edges.size(); ++i) EXPECT_GE(edges[i], edges[i - 1]);
  // Nothing fits: only the last part, to the end.
  edges = viewer::StatusPartEdges(needed, 100);
  // At 100 px the note and the white balance are too wide, but the format needs exactly 100 and
  // gets the whole bar.
  EXPECT_EQ(edges, (std::vector<int32_t>{0, 100, 100, 100, 100, 100, -1}));
  edges = viewer::StatusPartEdges(needed, 50);
  // At 50 px no text fits, so the other parts shrink to nothing and the last one has the bar to
  // itself.
  EXPECT_EQ(edges, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, -1}));
  // With the pixel under the cursor: it and the note first.
  std::vector<int32_t> eight = needed;
  eight.push_back(200);
  edges = viewer::StatusPartEdges(eight, 500);
  // The pixel's 200 and the note's 260 take 460 of 500 px. The 40 left hold none of the other
  // texts, so the note begins at 0 and the pixel at 260.
  EXPECT_EQ(edges, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 260, -1}));
}

TEST(ViewerStatus, ErrorTextsSayMoreThanTheCode) {
  // The system's text ends in a full stop and a line break. Both are cut so that the code can
  // follow in brackets.
  EXPECT_EQ(
      viewer::ErrorCodeText(0x80070057u, "The parameter is incorrect.\r\n", "Error: 0x80070057"),
      "The parameter is incorrect (0x80070057)");
  // Where the system has no text, DirectShow's own, unless it only repeats the code.
  EXPECT_EQ(viewer::ErrorCodeText(0x80040217u, "", "No combination of filters could be found."),
            "No combination of filters could be found (0x80040217)");
  // A text that merely repeats the code, with or without 0x, counts as no text. Otherwise the
  // number would be shown twice.
  EXPECT_EQ(viewer::ErrorCodeText(0x80070057u, "", "Error: 0x80070057"), "error 0x80070057");
  EXPECT_EQ(viewer::ErrorCodeText(0x80070057u, "", "Error: 80070057"), "error 0x80070057");
  EXPECT_EQ(viewer::ErrorCodeText(0x8004022Au, "", ""), "error 0x8004022A");
  // What the module said comes first.
  EXPECT_EQ(viewer::ErrorCodeText(0x80070057u, "The parameter is incorrect.", "",
                                  "the simulated camera: SIMCAM_PROFILE names no profile"),
            "the simulated camera: SIMCAM_PROFILE names no profile (0x80070057)");
}

TEST(ViewerStatus, VideoFitsItsAreaWithItsProportions) {
  const struct {
    int32_t areaW, areaH, videoW, videoH;
    viewer::Rect fit;
  } cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},    {800, 480, 640, 480, {80, 0, 640, 480}},
      {640, 600, 640, 480, {0, 60, 640, 480}},   {320, 240, 1600, 1200, {0, 0, 320, 240}},
      {1000, 100, 160, 120, {433, 0, 133, 100}}, {3, 1000, 640, 480, {0, 499, 3, 2}},
      {0, 480, 640, 480, {0, 0, 0, 0}},          {640, 480, 0, 0, {0, 0, 0, 0}},
  };
  // Sizes are rounded down and the rest is split between both sides. 160x120 in 1000x100 becomes
  // 133x100 at x = (1000 - 133) / 2 = 433. An empty area or a video without a size gives an empty
  // rectangle.
  for (const auto& c : cases) {
    const viewer::Rect r = viewer::FitVideo(c.areaW, c.areaH, c.videoW, c.videoH);
    EXPECT_EQ(r.x, c.fit.x) << c.areaW << "x" << c.areaH;
    EXPECT_EQ(r.y, c.fit.y) << c.areaW << "x" << c.areaH;
    EXPECT_EQ(r.width, c.fit.width) << c.areaW << "x" << c.areaH;
    EXPECT_EQ(r.height, c.fit.height) << c.areaW << "x" << c.areaH;
  }
}

TEST(ViewerStatus, WindowTakesTheVideosSizeWithinTheScreen) {
  const struct {
    int32_t videoW, videoH, minW, maxW, maxH;
    viewer::Size client;
  } cases[] = {
      {640, 480, 500, 1920, 1080, {640, 480 + 90}},     // as it is
      {160, 120, 500, 1920, 1080, {500, 120 + 90}},     // the controls are wider
      {1600, 1200, 500, 1024, 768, {904, 678 + 90}},    // shrunk to the screen, 4:3 kept
      {1600, 1200, 500, 1920, 1080, {1320, 990 + 90}},  // shrunk to the height only
      {640, 480, 700, 600, 1080, {700, 450 + 90}},      // never narrower than the controls
  };
  for (const auto& c : cases) {
    // The 70 and 20 are heights the window needs besides the video, 90 in all. On a 768 px screen
    // 678 remain for the video, and 678 * 4 / 3 gives the width 904. The least width is applied
    // last: 600 allows a video of 600x450, but the client stays 700 wide.
    const viewer::Size s =
        viewer::ClientSizeFor(c.videoW, c.videoH, 70, 20, c.minW, c.maxW, c.maxH);
    EXPECT_EQ(s.width, c.client.width) << c.videoW << " in " << c.maxW << "x" << c.maxH;
    EXPECT_EQ(s.height, c.client.height) << c.videoW << " in " << c.maxW << "x" << c.maxH;
  }
}

TEST(ViewerStatus, ControlsFlowIntoRowsOfTheWindowsWidth) {
  const viewer::Flow flow = viewer::FlowLayout({100, 100, 100, 300, 50}, 330, 20, 5);
  ASSERT_EQ(flow.places.size(), 5u);
  // The gap of 5 also runs along the edges. The third control ends at 315, so the 300 wide one
  // starts a row; the last would end at 360, beyond 330, and starts another. The height is 55 + 20
  // + 5 = 80.
  const int32_t expected[5][2] = {{5, 5}, {110, 5}, {215, 5}, {5, 30}, {5, 55}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(flow.places[i].x, expected[i][0]) << i;
    EXPECT_EQ(flow.places[i].y, expected[i][1]) << i;
    EXPECT_EQ(flow.places[i].height, 20);
  }
  EXPECT_EQ(flow.height, 80);
  // Too narrow for any two: one per row, the wide one alone on its own.
  const viewer::Flow narrow = viewer::FlowLayout({100, 400}, 50, 20, 5);
  EXPECT_EQ(narrow.places[1].y, 30);
  EXPECT_EQ(narrow.height, 55);
  // Without controls there is no row, and the gaps above and below are dropped too.
  EXPECT_EQ(viewer::FlowLayout({}, 300, 20, 5).height, 0);
}

TEST(ViewerScript, EndsWhenEveryTaskAskedForIsDoneOrOneFails) {
  viewer::Options o;
  o.exit = true;
  o.snapshot = "a.png";
  o.record = "r";
  o.frames = 3;
  viewer::Script s(o);
  EXPECT_TRUE(s.Wants(viewer::Task::kSnapshot));
  EXPECT_TRUE(s.Wants(viewer::Task::kRecording));
  s.Done(viewer::Task::kPreview, true);
  s.Done(viewer::Task::kSnapshot, true);
  EXPECT_FALSE(s.Wants(viewer::Task::kSnapshot));
  // The preview and the snapshot are done, but the recording asked for is still open.
  EXPECT_FALSE(s.Finished());
  s.Done(viewer::Task::kRecording, true);
  EXPECT_TRUE(s.Finished());
  EXPECT_EQ(s.ExitCode(), 0);

  viewer::Script failing(o);
  failing.Done(viewer::Task::kPreview, false, "the camera offers no Y999 format");
  // The first failure ends the run and its reason is kept. Later ones are often just its
  // consequences and must not replace it.
  failing.Done(viewer::Task::kSnapshot, false, "later failure");
  EXPECT_TRUE(failing.Finished());
  EXPECT_EQ(failing.ExitCode(), 1);
  EXPECT_EQ(failing.Failure(), "the camera offers no Y999 format");

  // Without --exit the program stays, whatever happened.
  o.exit = false;
  viewer::Script staying(o);
  staying.Done(viewer::Task::kPreview, false, "x");
  EXPECT_FALSE(staying.Finished());

  // --exit alone: once the first frame is shown.
  viewer::Options only;
  only.exit = true;
  viewer::Script first(only);
  EXPECT_FALSE(first.Wants(viewer::Task::kSnapshot));
  // The preview counts as a task even when nothing else is asked for, so the run does not end
  // before it.
  EXPECT_FALSE(first.Finished());
  first.Done(viewer::Task::kPreview, true);
  EXPECT_TRUE(first.Finished());
}

}  // namespace
