// tarvikrecsink and tarvikrecsrc: a stream recorded and played back is the same frames with the
// same time stamps, in a recording the tool converts to the pictures tarvikconvert makes;
// seeking lands on the frame asked for; looping runs on; a damaged recording is a clear error;
// the typefinder knows a recording's sidecar.
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gst_fixture.h"
#include "recording.h"

namespace tarvik_gst_test {
namespace {

// A folder of its own for each test, removed after it.
class Folder {
 public:
  // g_dir_make_tmp replaces the six X characters to get a directory name nobody uses yet, and
  // creates it. It returns null on failure, which leaves m_path empty. The returned string belongs
  // to the caller, so it is copied and then freed.
  Folder() {
    gchar* d = g_dir_make_tmp("tarvik-rec-XXXXXX", nullptr);
    m_path = d ? d : "";
    g_free(d);
  }
  // Removes the directory with everything the test left in it, the sidecar, the raw frames and the
  // converted output alike. An empty path means no directory was made, so no command is run.
  ~Folder() {
    if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
  }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Packs a frame's rows without their padding. The sent and the played frame may have different
// strides and random or stale bytes between rows, so comparing the whole buffers could fail on
// equal pictures.
std::vector<uint8_t> RowsOfFrame(const GstFrame& f) {
  const int64_t rowBytes = tarvik::SourceRowBytes(f.kind, f.width);
  std::vector<uint8_t> rows;
  for (int32_t y = 0; y < f.height; ++y) {
    const uint8_t* row = &f.bytes[size_t(y * f.stride)];
    rows.insert(rows.end(), row, row + rowBytes);
  }
  return rows;
}

std::string CapsText(GstSample* sample) {
  gchar* text = gst_caps_to_string(gst_sample_get_caps(sample));
  std::string t = text;
  g_free(text);
  return t;
}

// Records frames of the simulated camera's 320x240 UYVY at 60 per second as name: the
// pipeline's error, empty when it ran.
std::string RecordUyvy(int frames, const std::string& name) {
  // The PipelineRun constructor returns only after EOS or an error, so a caller that gets the
  // empty string may open or alter the recording at once.
  PipelineRun record("simcamsrc num-buffers=" + std::to_string(frames) +
                     " ! video/x-raw,format=UYVY,width=320,height=240,framerate=60/1"
                     " ! tarvikrecsink location=" +
                     name);
  return record.Error();
}

TEST(Recording, EveryKindPlaysBackBitExactWithItsTimeStamps) {
  const struct {
    const char* caps;
    // Only the start of the caps text is given, because more fields may follow the ones that
    // matter to the case.
    const char* playedAs;  // the caps tarvikrecsrc sends (prefix)
  } cases[] = {
      {"video/x-bayer,format=rggb,width=640,height=480,framerate=60/1",
       "video/x-bayer, format=(string)rggb, width=(int)640, height=(int)480, "
       "framerate=(fraction)60/1"},
      // The camera tells its mosaic: the recording says so, and plays as that mosaic.
      {"video/x-raw,format=GRAY8,width=320,height=240,framerate=60/1",
       "video/x-bayer, format=(string)rggb, width=(int)320, height=(int)240"},
      {"video/x-raw,format=GRAY16_BE,width=320,height=240,framerate=60/1",
       "video/x-raw, format=(string)GRAY16_BE, width=(int)320, height=(int)240"},
      {"video/x-raw,format=RGB,width=640,height=480,framerate=30/1",
       "video/x-raw, format=(string)RGB, width=(int)640, height=(int)480"},
      {"video/x-raw,format=UYVY,width=320,height=240,framerate=60/1",
       "video/x-raw, format=(string)UYVY"},
      {"video/x-raw,format=IYU1,width=640,height=480,framerate=60/1",
       "video/x-raw, format=(string)IYU1"},
      {"video/x-raw,format=IYU2,width=160,height=120,framerate=60/1",
       "video/x-raw, format=(string)IYU2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caps);
    // Declared first in the loop body, so it is destroyed last: the pipelines' samples and the
    // reader are gone before the directory is removed, and each case starts with an empty one.
    Folder folder;
    const std::string name = folder / "rec.json";
    // The tee keeps the very frames that went into the recording. Each branch has its own queue
    // and so its own thread; without them one sink, blocked in preroll, could keep the tee from
    // ever feeding the other.
    PipelineRun record(std::string("simcamsrc num-buffers=4 ! ") + c.caps +
                       " ! tee name=t ! queue ! tarvikrecsink location=" + name +
                       " t. ! queue ! appsink name=sent sync=false");
    ASSERT_EQ(record.Error(), "");
    PipelineRun play("tarvikrecsrc location=" + name + " ! appsink name=back sync=false");
    ASSERT_EQ(play.Error(), "");
    const std::vector<GstSample*>& sent = record.Samples("sent");
    const std::vector<GstSample*>& back = play.Samples("back");
    ASSERT_EQ(sent.size(), 4u);
    ASSERT_EQ(back.size(), 4u);
    // rfind with position 0 can match only at the start of the text, so a result of 0 means the
    // caps begin with playedAs.
    EXPECT_EQ(CapsText(back[0]).rfind(c.playedAs, 0), 0u) << CapsText(back[0]);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(RowsOfFrame(FrameOfSample(back[i])) == RowsOfFrame(FrameOfSample(sent[i])))
          << "frame " << i;
      GstBuffer* b = gst_sample_get_buffer(back[i]);
      // Played frames are numbered by their place in the recording, from 0, whatever number the
      // camera gave the first one.
      EXPECT_EQ(GST_BUFFER_OFFSET(b), i);
      // Time stamps keep their spacing (the recording's are in 100 ns units) and start at 0.
      auto units = [&](size_t n) { return GST_BUFFER_PTS(gst_sample_get_buffer(sent[n])) / 100; };
      // Each stamp is cut to 100 ns units before the subtraction, not after it. With stamps of 50
      // and 16666716 ns the units are 0 and 166667, so the second frame is expected at 16666700
      // ns; cutting the difference of 16666666 ns instead would give 16666600.
      EXPECT_EQ(GST_BUFFER_PTS(b), (units(i) - units(0)) * 100) << "frame " << i;
    }
    std::string error;
    // Reads the recording without GStreamer, to check that the sink finished it at EOS: it is
    // marked complete and counts the four frames.
    std::unique_ptr<recording::Reader> reader = recording::Reader::Open(name, &error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_TRUE(reader->Info().complete);
    EXPECT_EQ(reader->Frames(), 4);
  }
}

// The tool converts a recording of tarvikrecsink to the pictures tarvikconvert makes of it.
TEST(Recording, TheToolConvertsItToTheSamePictures) {
  for (const char* caps : {"video/x-bayer,format=rggb,width=640,height=480,framerate=60/1",
                           "video/x-raw,format=UYVY,width=320,height=240,framerate=60/1"}) {
    SCOPED_TRACE(caps);
    Folder folder;
    // The output is called out.raw because the recording's own frames are in rec.raw beside the
    // sidecar.
    const std::string name = folder / "rec.json", converted = folder / "out.raw";
    PipelineRun record(std::string("simcamsrc num-buffers=3 ! ") + caps +
                       " ! tarvikrecsink location=" + name);
    ASSERT_EQ(record.Error(), "");
    // The tool below gets no kernel argument, so the element's kernel is named here rather than
    // left to its default.
    PipelineRun play("tarvikrecsrc location=" + name +
                     " ! tarvikconvert kernel=3x3 ! appsink name=out sync=false");
    ASSERT_EQ(play.Error(), "");
    ASSERT_EQ(play.Samples("out").size(), 3u);
    const std::string command =
        std::string(TARVIK_CONVERT_PATH) + " " + name + " " + converted + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(converted, std::ios::binary);
    const std::vector<uint8_t> tool{std::istreambuf_iterator<char>(file),
                                    std::istreambuf_iterator<char>()};
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_from_caps(&info, gst_sample_get_caps(play.Samples("out")[0])));
    const int64_t w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    const int64_t stride = tarvik::DestStride(int32_t(w));
    // This check also keeps the row offsets below inside the file. Three 640x480 frames with rows
    // of 1920 bytes make 2764800 bytes.
    ASSERT_EQ(int64_t(tool.size()), 3 * stride * h);
    for (size_t i = 0; i < 3; ++i) {
      const std::vector<uint8_t> rows = OutputRows(gst_sample_get_buffer(play.Samples("out")[i]),
                                                   gst_sample_get_caps(play.Samples("out")[i]));
      // The tool's frames are bottom-up.
      std::vector<uint8_t> topDown;
      // The last row stored is the top of the picture. With 1920-byte rows and 480 lines, frame 1
      // starts at byte 921600 and its top row, y = 479, at 1841280. Only 3 * w bytes of each row
      // are taken, which drops any padding.
      for (int64_t y = h - 1; y >= 0; --y) {
        const uint8_t* row = &tool[size_t(int64_t(i) * stride * h + y * stride)];
        topDown.insert(topDown.end(), row, row + 3 * w);
      }
      EXPECT_TRUE(rows == topDown) << "frame " << i;
    }
  }
}

// Plays to the first frame after a seek; its number.
int64_t FrameAfterSeek(const std::string& name, GstFormat format, gint64 position) {
  // Works in PAUSED, where the sink holds one prerolled frame. The first wait makes sure the
  // pipeline can take a seek, the flushing seek throws the held frame away, and the second wait
  // lasts until the frame at the new position has arrived. If a step fails or takes over 10
  // seconds the result stays -1, which no expected frame number equals.
  GstElement* pipeline = gst_parse_launch(
      ("tarvikrecsrc location=" + name + " ! appsink name=out sync=false").c_str(), nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  int64_t frame = -1;
  if (gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND) ==
          GST_STATE_CHANGE_SUCCESS &&
      gst_element_seek_simple(
          pipeline, format, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), position) &&
      gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND) ==
          GST_STATE_CHANGE_SUCCESS) {
    if (GstSample* s = gst_app_sink_pull_preroll(GST_APP_SINK(sink))) {
      frame = int64_t(GST_BUFFER_OFFSET(gst_sample_get_buffer(s)));
      gst_sample_unref(s);
    }
  }
  // An element must be back in NULL before its last reference goes. The sink has a reference of
  // its own from gst_bin_get_by_name.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return frame;
}

TEST(Recording, SeekingLandsOnTheFrameAskedFor) {
  Folder folder;
  const std::string name = folder / "rec.json";
  ASSERT_EQ(RecordUyvy(10, name), "");
  // The frames' times as played from the start.
  PipelineRun all("tarvikrecsrc location=" + name + " ! appsink name=out sync=false");
  ASSERT_EQ(all.Samples("out").size(), 10u);
  auto timeOf = [&](size_t i) {
    return gint64(GST_BUFFER_PTS(gst_sample_get_buffer(all.Samples("out")[i])));
  };
  // If the stamps did not rise, the seeks by time below could not tell one frame from another.
  EXPECT_GT(timeOf(1), timeOf(0));
  // For this source GST_FORMAT_DEFAULT counts frames, so the position is the frame number itself.
  EXPECT_EQ(FrameAfterSeek(name, GST_FORMAT_DEFAULT, 6), 6);
  EXPECT_EQ(FrameAfterSeek(name, GST_FORMAT_DEFAULT, 0), 0);
  EXPECT_EQ(FrameAfterSeek(name, GST_FORMAT_TIME, timeOf(3)), 3);
  // Between two frames: the one shown then.
  EXPECT_EQ(FrameAfterSeek(name, GST_FORMAT_TIME, (timeOf(7) + timeOf(8)) / 2), 7);
}

TEST(Recording, LoopRunsOnWithRisingTimeStamps) {
  Folder folder;
  const std::string name = folder / "rec.json";
  ASSERT_EQ(RecordUyvy(3, name), "");
  // A looping source does not reach an end by itself; num-buffers stops it. Eight buffers of a
  // three-frame recording are two full passes and two frames more: 0 1 2 0 1 2 0 1.
  PipelineRun play("tarvikrecsrc loop=true num-buffers=8 location=" + name +
                   " ! appsink name=out sync=false");
  ASSERT_EQ(play.Error(), "");
  const std::vector<GstSample*>& out = play.Samples("out");
  ASSERT_EQ(out.size(), 8u);
  for (size_t i = 0; i < out.size(); ++i) {
    GstBuffer* b = gst_sample_get_buffer(out[i]);
    EXPECT_EQ(GST_BUFFER_OFFSET(b), i % 3);
    if (i > 0) {
      // At i = 3 the frame number falls back to 0 while the time stamp must still go up.
      EXPECT_GT(GST_BUFFER_PTS(b), GST_BUFFER_PTS(gst_sample_get_buffer(out[i - 1])));
    }
    EXPECT_TRUE(RowsOfFrame(FrameOfSample(out[i])) == RowsOfFrame(FrameOfSample(out[i % 3])));
  }
}

TEST(Recording, ADamagedRecordingIsAClearElementError) {
  Folder folder;
  const std::string name = folder / "rec.json";
  ASSERT_EQ(RecordUyvy(3, name), "");
  std::ifstream in(name);
  // The intact text is read before anything is damaged, and each case writes its sidecar anew from
  // it. The case that shortens rec.raw comes last because the frames are not restored.
  const std::string sidecar{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto write = [](const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  };
  const struct {
    const char* damage;
    std::string sidecar;
    long rawBytes;  // -1: as it is
    const char* says;
  } cases[] = {
      {"the sidecar cut short", sidecar.substr(0, sidecar.size() / 2), -1, "rec.json"},
      {"the frames cut short", sidecar, 320 * 240 * 2 * 2 + 100, "rec.raw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    write(name, c.sidecar);
    if (c.rawBytes >= 0) {
      ASSERT_EQ(truncate((folder / "rec.raw").c_str(), c.rawBytes), 0);
    }
    PipelineRun play("tarvikrecsrc location=" + name + " ! appsink name=out sync=false");
    EXPECT_NE(play.Error().find("cannot play the recording " + name + ": "), std::string::npos)
        << play.Error();
    EXPECT_NE(play.Error().find(c.says), std::string::npos) << play.Error();
    // Not even the frames still whole are sent: the recording is refused before the first one.
    EXPECT_TRUE(play.Samples("out").empty());
  }
  PipelineRun missing("tarvikrecsrc location=" + (folder / "none.json") +
                      " ! appsink name=out sync=false");
  EXPECT_NE(missing.Error().find("none.json"), std::string::npos) << missing.Error();
}

TEST(Recording, TheTypefinderKnowsASidecar) {
  Folder folder;
  const std::string name = folder / "rec.json";
  ASSERT_EQ(RecordUyvy(1, name), "");
  // As decodebin finds it: filesrc ! typefind.
  auto typeOf = [](const std::string& path) {
    GstElement* pipeline = gst_parse_launch(
        ("filesrc location=" + path + " ! typefind name=t ! fakesink").c_str(), nullptr);
    // PAUSED is enough, since the data must pass typefind before fakesink can preroll. The result
    // of the wait is not checked; a file of unknown type leaves the caps null and gives "".
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
    GstElement* t = gst_bin_get_by_name(GST_BIN(pipeline), "t");
    GstCaps* caps = nullptr;
    g_object_get(t, "caps", &caps, nullptr);
    std::string type = caps ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
    if (caps) gst_caps_unref(caps);
    gst_object_unref(t);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return type;
  };
  EXPECT_EQ(typeOf(name), "application/x-tarvik-recording");
  const std::string other = folder / "other.json";
  // Valid JSON with the extension of a sidecar, so neither of these alone may decide the type. The
  // temporary stream closes at the end of the statement, so the text is on disk before typeOf
  // reads it.
  std::ofstream(other) << "{\"format\": \"something-else\", \"version\": 1}\n";
  EXPECT_NE(typeOf(other), "application/x-tarvik-recording");
}

// NAME.json opens as a video file: uridecodebin (what playbin and gst-play-1.0 use) finds the
// type, plugs tarvikrecdec and gives the converted frames.
TEST(Recording, OpensAsAFileInUridecodebin) {
  Folder folder;
  const std::string name = folder / "rec.json";
  PipelineRun record(
      "simcamsrc num-buffers=3 ! video/x-bayer,format=rggb,width=320,height=240,framerate=60/1 "
      "! tarvikrecsink location=" +
      name);
  ASSERT_EQ(record.Error(), "");
  gchar* uri = gst_filename_to_uri(name.c_str(), nullptr);
  PipelineRun open(std::string("uridecodebin uri=") + uri + " ! appsink name=out sync=false");
  g_free(uri);
  ASSERT_EQ(open.Error(), "");
  // The same recording through the elements named one by one is the reference for what
  // uridecodebin put together by itself.
  PipelineRun direct("tarvikrecsrc location=" + name +
                     " ! tarvikconvert ! appsink name=out sync=false");
  ASSERT_EQ(open.Samples("out").size(), 3u);
  ASSERT_EQ(direct.Samples("out").size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(CapsText(open.Samples("out")[i]), CapsText(direct.Samples("out")[i]));
    EXPECT_TRUE(OutputRows(gst_sample_get_buffer(open.Samples("out")[i]),
                           gst_sample_get_caps(open.Samples("out")[i])) ==
                OutputRows(gst_sample_get_buffer(direct.Samples("out")[i]),
                           gst_sample_get_caps(direct.Samples("out")[i])))
        << "frame " << i;
  }
}

}  // namespace
}  // namespace tarvik_gst_test
