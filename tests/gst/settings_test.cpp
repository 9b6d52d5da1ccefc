// tarvikconvert's properties while frames flow: gains, one-push white balance and its message,
// changes between frames and from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gst_fixture.h"

namespace tarvik_gst_test {
namespace {

// Pushes frames through the tarvikconvert element in a harness and compares its output, byte for
// byte, with what a tarvik::ConverterState gives for the same frame and equivalent settings. The
// core object is thus the reference for the element. Where state carries over from frame to frame,
// as during one-push white balance, both sides must see the same frames in the same order, or
// their gains drift apart. Bus messages are popped as the tests look for them, so a message can be
// found only once.
class RecordingSink final : public tarvik::NoticeSink {
 public:
  void OnePushFinished(tarvik::WindowHandle, int32_t, int32_t r, int32_t g, int32_t b) override {
    gains.push_back({r, g, b});
  }
  // One {red, green, blue} row per announcement, in hundredths (125 is a gain of 1.25), so the
  // size also tells how often the core announced an end.
  std::vector<std::vector<int32_t>> gains;
};

// An RG/GB mosaic of a grey scene under bluish light, with some noise: the white balance has
// to raise red and lower blue.
GstFrame BluishMosaic(const std::string& caps, uint32_t seed) {
  // Supplies the size, stride and buffer; the loop below then overwrites the pixels but leaves any
  // padding between width and stride as it came.
  GstFrame f = RandomFrame(caps, seed);
  std::mt19937 random(seed);
  for (int32_t y = 0; y < f.height; ++y) {
    for (int32_t x = 0; x < f.width; ++x) {
      const bool redRow = y % 2 == 0, redColumn = x % 2 == 0;
      // Red sites get 80, blue 125 and green 100, so balancing needs gains near 100/80 = 1.25 for
      // red and 100/125 = 0.8 for blue. The limits of 1.1 and 0.9 in the one-push test rest on
      // these levels.
      const int level = redRow && redColumn ? 80 : !redRow && !redColumn ? 125 : 100;
      // The noise runs from -4 to 4, so values stay within 76..129 and cannot wrap in a byte.
      f.bytes[size_t(y * f.stride + x)] = uint8_t(level + int(random() % 9) - 4);
    }
  }
  return f;
}

double DoubleProperty(GstElement* e, const char* name) {
  double v = 0;
  g_object_get(e, name, &v, nullptr);
  return v;
}

// Starts from TRUE so that a read which stores nothing cannot pass for a finished request. The
// variable is a gboolean, not a bool, because g_object_get writes an int-sized value through the
// pointer.
bool OnePushProperty(GstElement* e) {
  gboolean v = TRUE;
  g_object_get(e, "one-push", &v, nullptr);
  return v;
}

// The first "tarvik-white-balance" element message on the bus, or null.
GstMessage* WhiteBalanceMessage(GstBus* bus) {
  // Popping with a filter discards the messages of other types that come first, so a test that
  // also wants a warning must read it before calling this. The caller owns the message returned
  // and has to unref it.
  while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ELEMENT)) {
    if (gst_message_has_name(m, "tarvik-white-balance")) return m;
    gst_message_unref(m);
  }
  // The pop does not wait, so the message must already be on the bus when the conversion returns.
  return nullptr;
}

// A missing field fails the expectation and yields -1, which no expected gain equals, but the test
// goes on.
double Gain(GstMessage* m, const char* field) {
  double v = -1;
  EXPECT_TRUE(gst_structure_get_double(gst_message_get_structure(m), field, &v)) << field;
  return v;
}

// Sets each property from text and reads it back as text, which covers enums, numbers and flags in
// one way. All cases run on one element, so each starts from the values the earlier ones left.
TEST(Properties, ReadBackWhatWasSet) {
  Harness h("tarvikconvert");
  GValue initial = G_VALUE_INIT;
  // The GValue is still empty here and takes the type of the property, so the test need not name
  // the enum's type.
  g_object_get_property(G_OBJECT(h.Element()), "bayer", &initial);
  gchar* bayer = gst_value_serialize(&initial);
  EXPECT_STREQ(bayer, "auto");  // the default
  g_free(bayer);
  g_value_unset(&initial);
  // What is read differs from what is set only for blue-gain: 0.125 is 12.5 hundredths, stored as
  // 13 and read as 0.13.
  const struct {
    const char *name, *set, *reads;
  } cases[] = {
      {"bayer", "rggb", "rggb"}, {"bayer", "none", "none"},     {"bayer", "auto", "auto"},
      {"kernel", "5x5", "5x5"},  {"data-bits", "14", "14"},     {"data-bits", "16-grey", "16-grey"},
      {"data-bits", "16", "16"}, {"red-gain", "2.5", "2.5"},    {"blue-gain", "0.125", "0.13"},
      {"n-threads", "3", "3"},   {"one-push", "false", "false"}};
  for (const auto& c : cases) {
    gst_util_set_object_arg(G_OBJECT(h.Element()), c.name, c.set);
    GValue v = G_VALUE_INIT;
    g_object_get_property(G_OBJECT(h.Element()), c.name, &v);
    gchar* text = gst_value_serialize(&v);
    EXPECT_STREQ(text, c.reads) << c.name << "=" << c.set;
    g_free(text);
    g_value_unset(&v);
  }
}

TEST(Gains, MapToTheCoresHundredthsAndReadBack) {
  const std::string caps = BayerCaps("grbg", 40, 8);
  Harness h("tarvikconvert red-gain=1.37 green-gain=0.5 blue-gain=2.999");
  h.SetCaps(caps);
  EXPECT_DOUBLE_EQ(DoubleProperty(h.Element(), "red-gain"), 1.37);
  EXPECT_DOUBLE_EQ(DoubleProperty(h.Element(), "green-gain"), 0.5);
  EXPECT_DOUBLE_EQ(DoubleProperty(h.Element(), "blue-gain"), 3.0);  // hundredths, rounded
  // The reference takes the gains as whole hundredths: 1.37 becomes 137, 0.5 becomes 50, and 2.999
  // is 299.9, rounded to 300. The element was given no pattern, so it has to take GR/BG from the
  // caps.
  tarvik::ConverterState core;
  core.ApplySettings(CoreSettings({tarvik::kGR_BG, tarvik::kKernel3x3, 137, 50, 300}));
  const GstFrame frame = RandomFrame(caps, 11);
  EXPECT_TRUE(h.Convert(frame) == CoreTopDown(core, frame));
}

// Runs the element and a core with its own sink in lockstep until the element posts its message,
// then checks the message, the properties and the next frame against the core's gains.
TEST(OnePush, PostsTheGainsTheCoreComputesAndReadsFalseAgain) {
  const std::string caps = BayerCaps("rggb", 64, 48);
  Harness h("tarvikconvert kernel=5x5");
  h.SetCaps(caps);
  int notified = 0;
  g_signal_connect(h.Element(), "notify::one-push",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
                   &notified);

  RecordingSink sink;
  tarvik::ConverterState core(nullptr, &sink);
  tarvik::Settings s = CoreSettings({tarvik::kRG_GB, tarvik::kKernel5x5});
  // Starts the core's request before the first frame, as setting the property does for the
  // element; a frame of difference would separate the two series of gains.
  s.bOnePush = 1;
  core.ApplySettings(s);
  g_object_set(h.Element(), "one-push", TRUE, nullptr);
  EXPECT_TRUE(OnePushProperty(h.Element()));
  // Setting the property has itself emitted a notification, which must not count towards the one
  // expected at the end.
  notified = 0;  // count the element's own notice only

  GstMessage* done = nullptr;
  int frames = 0;
  // The increment still runs after the message is found, so frames is the number of frames
  // converted: a message after the frame numbered 4 leaves it at 5.
  for (; frames < 200 && !done; ++frames) {
    const GstFrame frame = BluishMosaic(caps, uint32_t(frames));
    // Compares every intermediate frame, so a step of the gains that differs from the core's is
    // reported at the frame where it first shows.
    ASSERT_TRUE(h.Convert(frame) == CoreTopDown(core, frame)) << "frame " << frames;
    done = WhiteBalanceMessage(h.Bus());
  }
  ASSERT_NE(done, nullptr);
  EXPECT_GT(frames, 3);  // it took steps
  ASSERT_EQ(sink.gains.size(), 1u);
  EXPECT_DOUBLE_EQ(Gain(done, "red-gain"), sink.gains[0][0] / 100.0);
  EXPECT_DOUBLE_EQ(Gain(done, "green-gain"), sink.gains[0][1] / 100.0);
  EXPECT_DOUBLE_EQ(Gain(done, "blue-gain"), sink.gains[0][2] / 100.0);
  EXPECT_GT(Gain(done, "red-gain"), 1.1);
  EXPECT_LT(Gain(done, "blue-gain"), 0.9);
  EXPECT_EQ(GST_MESSAGE_SRC(done), GST_OBJECT(h.Element()));
  gst_message_unref(done);

  EXPECT_FALSE(OnePushProperty(h.Element()));
  EXPECT_EQ(notified, 1);
  EXPECT_DOUBLE_EQ(DoubleProperty(h.Element(), "red-gain"), sink.gains[0][0] / 100.0);
  EXPECT_DOUBLE_EQ(DoubleProperty(h.Element(), "blue-gain"), sink.gains[0][2] / 100.0);
  // The balanced gains stay, and no second message comes.
  const GstFrame after = BluishMosaic(caps, 999);
  // The core gets no new settings here: its balanced gains come from its own state, and the
  // element's must equal them on a frame neither has seen.
  EXPECT_TRUE(h.Convert(after) == CoreTopDown(core, after));
  EXPECT_EQ(WhiteBalanceMessage(h.Bus()), nullptr);
}

// The core announces a request that converges on the frame its time-out passes twice; the
// element posts one message for one request.
TEST(OnePush, ARequestThatTimesOutAsItConvergesPostsOneMessage) {
  const std::string caps = BayerCaps("rggb", 64, 48);
  Harness h("tarvikconvert");
  h.SetCaps(caps);
  GstFrame grey = RandomFrame(caps, 1);
  // A flat frame has nothing to balance, so the request can converge on the very first frame.
  std::fill(grey.bytes.begin(), grey.bytes.end(), uint8_t(100));
  g_object_set(h.Element(), "one-push", TRUE, nullptr);
  // Sleeps for the time-out plus 100 ms, in microseconds. It has to come between the request and
  // the first frame, so that the time-out has passed when that frame arrives.
  g_usleep(G_USEC_PER_SEC * (tarvik::kOnePushTimeoutMs + 100) / 1000);
  ASSERT_FALSE(h.Convert(grey).empty());
  GstMessage* done = WhiteBalanceMessage(h.Bus());
  ASSERT_NE(done, nullptr);
  gst_message_unref(done);
  EXPECT_EQ(WhiteBalanceMessage(h.Bus()), nullptr);
  EXPECT_FALSE(OnePushProperty(h.Element()));
}

// Tries colour and grey caps, each with the pattern left to the caps and with bayer=none. The
// message must still come after one frame, carrying the gains as they were.
TEST(OnePush, WithoutAMosaicEndsAtOnceKeepingTheGains) {
  for (const char* props :
       {"tarvikconvert red-gain=1.5", "tarvikconvert red-gain=1.5 bayer=none"}) {
    for (const std::string& caps : {RawCaps("UYVY", 32, 4), RawCaps("GRAY8", 32, 4)}) {
      SCOPED_TRACE(caps);
      Harness h(props);
      h.SetCaps(caps);
      g_object_set(h.Element(), "one-push", TRUE, nullptr);
      ASSERT_FALSE(h.Convert(RandomFrame(caps, 1)).empty());
      GstMessage* done = WhiteBalanceMessage(h.Bus());
      ASSERT_NE(done, nullptr);
      // Only red was set; green and blue report their default of 1.0.
      EXPECT_DOUBLE_EQ(Gain(done, "red-gain"), 1.5);
      EXPECT_DOUBLE_EQ(Gain(done, "green-gain"), 1.0);
      EXPECT_DOUBLE_EQ(Gain(done, "blue-gain"), 1.0);
      gst_message_unref(done);
      EXPECT_FALSE(OnePushProperty(h.Element()));
      ASSERT_FALSE(h.Convert(RandomFrame(caps, 2)).empty());
      EXPECT_EQ(WhiteBalanceMessage(h.Bus()), nullptr);
    }
  }
}

TEST(PropertyChanges, TakeEffectOnTheNextFrame) {
  const std::string caps = RawCaps("GRAY8", 40, 10);
  Harness h("tarvikconvert bayer=gbrg");
  h.SetCaps(caps);
  // Each row sets only what changes, while expected holds the whole state reached. The red gain of
  // 200 from the second step therefore returns in the last one, and bayer=none expects plain
  // defaults although the kernel and red gain are still set.
  const struct {
    const char* set;
    Expected expected;
  } steps[] = {
      {"", {tarvik::kGB_RG}},
      {"kernel=5x5 red-gain=2.0", {tarvik::kGB_RG, tarvik::kKernel5x5, 200}},
      {"bayer=bggr", {tarvik::kBG_GR, tarvik::kKernel5x5, 200}},
      {"bayer=none", {}},
      {"bayer=grbg kernel=3x3 blue-gain=0.25", {tarvik::kGR_BG, tarvik::kKernel3x3, 200, 100, 25}},
  };
  uint32_t seed = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.set);
    // Splitting the empty text of the first step gives an empty list, so the loop ends at once and
    // the element is tested as launched.
    gchar** pairs = g_strsplit(step.set, " ", -1);
    for (gchar** p = pairs; *p && **p; ++p) {
      gchar** kv = g_strsplit(*p, "=", 2);
      gst_util_set_object_arg(G_OBJECT(h.Element()), kv[0], kv[1]);
      g_strfreev(kv);
    }
    g_strfreev(pairs);
    // A fresh core per step against one long-lived element: anything the element kept from the
    // previous step would show as a difference.
    tarvik::ConverterState core;
    core.ApplySettings(CoreSettings(step.expected));
    const GstFrame frame = RandomFrame(caps, ++seed);
    EXPECT_TRUE(h.Convert(frame) == CoreTopDown(core, frame));
  }
}

TEST(PropertyChanges, AMosaicOfASizeTheDemosaicCannotTakeStaysGreyWithAWarning) {
  const std::string caps = RawCaps("GRAY8", 41, 8);
  Harness h("tarvikconvert");
  h.SetCaps(caps);
  // Set after the caps, so the size is already known and the warning has to come from the property
  // change, before any frame. Of 41x8 only the width is at fault, being odd.
  g_object_set(h.Element(), "bayer", tarvik::kRG_GB, nullptr);
  EXPECT_EQ(h.MessageText(GST_MESSAGE_WARNING),
            "the Bayer demosaic takes even widths of at least 10 and heights of at least 4, not "
            "41x8: the frames stay grey");
  tarvik::ConverterState core;
  // The reference is plain grey although the bayer property now names a pattern.
  core.ApplySettings(CoreSettings({}));
  const GstFrame frame = RandomFrame(caps, 3);
  EXPECT_TRUE(h.Convert(frame) == CoreTopDown(core, frame));
}

// Row bands on several threads give the frames of one thread, whatever the count and when it
// changes; one-push ends with the same gains.
TEST(Threads, AnyCountConvertsLikeOneThread) {
  // Large enough to be split into bands (the core keeps small frames on one thread).
  const int w = 642, h = 410;
  // 642 x 410 is 263220 pixels. Should the core's threshold rise above that, this stops the test
  // instead of letting it pass on one thread.
  ASSERT_GE(int64_t(w) * h, tarvik::kMinPixelsForThreads);
  const struct {
    std::string caps;
    const char* props;
    Expected expected;
  } cases[] = {
      {BayerCaps("gbrg", w, h),
       "tarvikconvert kernel=5x5 red-gain=1.3",
       {tarvik::kGB_RG, tarvik::kKernel5x5, 130}},
      {RawCaps("UYVY", w, h), "tarvikconvert", {}},
      {RawCaps("GRAY16_LE", w, h),
       "tarvikconvert bayer=bggr data-bits=12",
       {tarvik::kBG_GR, tarvik::kKernel3x3, 100, 100, 100, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caps);
    Harness h1(c.props);
    h1.SetCaps(c.caps);
    tarvik::ConverterState core;
    core.ApplySettings(CoreSettings(c.expected));
    uint32_t seed = 0;
    // The order makes the count fall, rise and fall again on a running element, with a new frame
    // for each count.
    for (guint threads : {4u, 2u, 0u, 7u, 1u}) {
      g_object_set(h1.Element(), "n-threads", threads, nullptr);
      // 99 is none of the counts tried, so a read that stores nothing is noticed.
      guint set = 99;
      g_object_get(h1.Element(), "n-threads", &set, nullptr);
      EXPECT_EQ(set, threads);
      const GstFrame frame = RandomFrame(c.caps, ++seed, 8);
      // The reference has to be told the byte order of 16-bit samples; the element learns it from
      // the caps.
      const bool littleEndian = c.caps.find("GRAY16_LE") != std::string::npos;
      EXPECT_TRUE(h1.Convert(frame) == CoreTopDown(core, frame, littleEndian))
          << threads << " threads";
    }
  }
  // One-push on four threads: the gains of one.
  const std::string caps = BayerCaps("rggb", w, h);
  Harness h4("tarvikconvert n-threads=4");
  h4.SetCaps(caps);
  RecordingSink sink;
  tarvik::ConverterState core(nullptr, &sink);
  tarvik::Settings s = CoreSettings({tarvik::kRG_GB});
  s.bOnePush = 1;
  core.ApplySettings(s);
  g_object_set(h4.Element(), "one-push", TRUE, nullptr);
  GstMessage* done = nullptr;
  for (int n = 0; n < 100 && !done; ++n) {
    const GstFrame frame = BluishMosaic(caps, uint32_t(n));
    // A gain that came out differently on several threads would go into the following frames, so
    // equality is asked for frame by frame, not only at the end.
    ASSERT_TRUE(h4.Convert(frame) == CoreTopDown(core, frame)) << "frame " << n;
    done = WhiteBalanceMessage(h4.Bus());
  }
  ASSERT_NE(done, nullptr);
  ASSERT_EQ(sink.gains.size(), 1u);
  EXPECT_DOUBLE_EQ(Gain(done, "red-gain"), sink.gains[0][0] / 100.0);
  EXPECT_DOUBLE_EQ(Gain(done, "blue-gain"), sink.gains[0][2] / 100.0);
  gst_message_unref(done);
}

// Helpers started for a stream end with it, not with the element.
TEST(Threads, EndWhenTheStreamStops) {
  // Counts the entries of /proc/self/task, one per thread. Where the folder cannot be opened the
  // result is 0, and the check for three more threads below fails.
  auto threadsOfProcess = [] {
    GDir* dir = g_dir_open("/proc/self/task", 0, nullptr);
    int n = 0;
    while (dir && g_dir_read_name(dir)) ++n;
    if (dir) g_dir_close(dir);
    return n;
  };
  // A joined thread may stay listed a moment; GStreamer's own threads come and go.
  auto threadsOnceAtMost = [&](int most) {
    int n = threadsOfProcess();
    // Waits at most 200 times 10 ms, two seconds, and then returns the last count, so a thread
    // that stays makes the caller's check fail rather than hang.
    for (int i = 0; i < 200 && n > most; ++i) {
      g_usleep(10000);
      n = threadsOfProcess();
    }
    return n;
  };
  const std::string caps = BayerCaps("rggb", 642, 410);
  Harness h("tarvikconvert n-threads=4");
  h.SetCaps(caps);
  for (uint32_t stream : {1u, 2u}) {
    SCOPED_TRACE(stream);
    // Taken anew for each stream and after the caps are set: the helpers are expected with the
    // first frame. Four threads include the converting one, hence at least three more.
    const int before = threadsOfProcess();
    ASSERT_FALSE(h.Convert(RandomFrame(caps, stream)).empty());
    const int streaming = threadsOfProcess();
    EXPECT_GE(streaming, before + 3);
    gst_element_set_state(h.Element(), GST_STATE_NULL);
    // Measured from the streaming count, not from the count before it, since other threads may
    // have appeared meanwhile: with 10 while streaming, at most 7 may remain.
    EXPECT_LE(threadsOnceAtMost(streaming - 3), streaming - 3);
    // And they start again with the next stream.
    gst_harness_play(h.Get());
    h.SetCaps(caps);
  }
}

// Another thread flips the bayer, kernel and red-gain properties while frames flow: every frame
// is converted with one combination of them, never with a mix.
TEST(PropertyChanges, FromAnotherThreadNeverMixWithinAFrame) {
  const std::string caps = RawCaps("GRAY8", 64, 32);
  const GstFrame frame = RandomFrame(caps, 21);
  // Holds the results of all 2 x 2 x 2 = 8 combinations. Without a pattern the kernel and red gain
  // change nothing, so those four results are equal and a search stops at the first of them.
  std::vector<std::vector<uint8_t>> allowed;
  for (int32_t pattern : {-1, int32_t(tarvik::kRG_GB)}) {
    for (int32_t kernel : {tarvik::kKernel3x3, tarvik::kKernel5x5}) {
      for (int32_t red : {100, 200}) {
        tarvik::ConverterState core;
        core.ApplySettings(CoreSettings({pattern, kernel, red}));
        allowed.push_back(CoreTopDown(core, frame));
      }
    }
  }
  Harness h("tarvikconvert");
  h.SetCaps(caps);
  std::atomic<bool> stop{false};
  std::atomic<int> flips{0};
  std::thread changer([&] {
    // The divisors 2, 3 and 5 share no factor, so the combinations all come up within 30 rounds.
    // The properties of one call are set one after another, so a frame may also fall between two
    // of them; the list of allowed results covers that too.
    for (int i = 0; !stop; ++i) {
      g_object_set(h.Element(), "bayer", i % 2 ? tarvik::kRG_GB : -1, "kernel",
                   i % 3 ? tarvik::kKernel5x5 : tarvik::kKernel3x3, "red-gain", i % 5 ? 2.0 : 1.0,
                   nullptr);
      ++flips;
    }
  });
  while (flips == 0) std::this_thread::yield();
  // Frames until the changes have reached several of them (or ten seconds went by: on a busy
  // machine the changing thread may wait long for its turn).
  std::vector<int> seen(allowed.size());
  int kinds = 0;
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  // Asks for at least 300 frames and three different results, but gives up after ten seconds or at
  // the first failure.
  for (int n = 0; (n < 300 || kinds < 3) && g_get_monotonic_time() < end && !HasFailure(); ++n) {
    const std::vector<uint8_t> out = h.Convert(frame);
    size_t match = 0;
    while (match < allowed.size() && out != allowed[match]) ++match;
    EXPECT_LT(match, allowed.size()) << "frame " << n << " mixes settings";
    // Counts a result only the first time it is matched.
    if (match < allowed.size() && seen[match]++ == 0) ++kinds;
  }
  // The thread must be joined before the test returns, since destroying a joinable std::thread
  // ends the program. That is why the loop above uses EXPECT and not ASSERT, which would return
  // early.
  stop = true;
  changer.join();
  EXPECT_GE(kinds, 3);  // the changes did reach the frames
}

}  // namespace
}  // namespace tarvik_gst_test
