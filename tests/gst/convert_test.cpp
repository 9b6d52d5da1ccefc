// tarvikconvert in a GstHarness: negotiation, output equal to the core's own conversion,
// refused caps and bad buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demosaic.h"
#include "white_balance.h"
#include "gst_fixture.h"

namespace tarvik_gst_test {
namespace {

// The video/x-raw formats the tests below feed in; Bayer input comes separately from
// kBayerPatterns. RandomFrame looks each format up in the fixture's own table, so a name added
// here needs an entry there too, or every frame made with it records a test failure.
const char* const kRawFormats[] = {"UYVY",      "IYU1",      "IYU2", "GRAY8",
                                   "GRAY16_BE", "GRAY16_LE", "RGB"};

// Serialising the value lets one helper compare fields of different types as text: an int gives
// "640", a fraction "30/1", an open range "[ 8, 9 ]". The serialised text is a fresh allocation,
// so it is copied into the string and freed here.
std::string Field(const GstStructure* s, const char* name) {
  gchar* text = gst_value_serialize(gst_structure_get_value(s, name));
  std::string v = text ? text : "(none)";
  g_free(text);
  return v;
}

TEST(Negotiation, EverySinkFormatGivesBgrOfTheSameSizeAndRate) {
  std::vector<std::string> caps;
  for (const char* f : kRawFormats) caps.push_back(RawCaps(f, 640, 480));
  for (const auto& p : kBayerPatterns) caps.push_back(BayerCaps(p.name, 640, 480));
  for (const std::string& c : caps) {
    SCOPED_TRACE(c);
    Harness h("tarvikconvert");
    h.SetCaps(c);
    // Converting before asking for the output caps matters: a source pad that has not negotiated
    // has no current caps, and the structure lookup below needs some.
    ASSERT_FALSE(h.Convert(RandomFrame(c, 1)).empty());
    GstCaps* out = h.OutputCaps();
    // The structure belongs to the caps, so they are released only after the last Field call.
    const GstStructure* s = gst_caps_get_structure(out, 0);
    // Unless downstream asks for BGR, RGB stays RGB.
    EXPECT_EQ(Field(s, "format"), c.find("format=RGB,") != std::string::npos ? "RGB" : "BGR");
    EXPECT_EQ(Field(s, "width"), "640");
    EXPECT_EQ(Field(s, "height"), "480");
    EXPECT_EQ(Field(s, "framerate"), "30/1");
    gst_caps_unref(out);
  }
}

TEST(Negotiation, DownstreamTakingBgrOnlyLeavesEveryKind) {
  Harness h("tarvikconvert");
  // Size is fixed along with format. The sink pad's answer must carry the size upstream while
  // widening the format to every kind the element can turn into BGR.
  gst_harness_set_sink_caps_str(h.Get(), "video/x-raw,format=BGR,width=64,height=48");
  GstPad* sink = gst_element_get_static_pad(h.Element(), "sink");
  // The query returns caps of their own, so the pad can be released before they are used. A null
  // filter asks for everything the pad can take.
  GstCaps* takes = gst_pad_query_caps(sink, nullptr);
  gst_object_unref(sink);
  std::vector<std::string> kinds;
  for (const char* f : kRawFormats) kinds.push_back(RawCaps(f, 64, 48));
  for (const auto& p : kBayerPatterns) kinds.push_back(BayerCaps(p.name, 64, 48));
  for (const std::string& k : kinds) {
    GstCaps* c = gst_caps_from_string(k.c_str());
    EXPECT_TRUE(gst_caps_can_intersect(c, takes)) << k;
    gst_caps_unref(c);
  }
  // Same format as an accepted kind but 50 rows instead of 48, which shows that the size limit
  // really reached the sink pad and that the checks above do not pass for just anything.
  GstCaps* otherSize = gst_caps_from_string(RawCaps("UYVY", 64, 50).c_str());
  EXPECT_FALSE(gst_caps_can_intersect(otherSize, takes));
  gst_caps_unref(otherSize);
  gst_caps_unref(takes);
}

// Output frames come from a buffer pool even when downstream offers none: the same few frames
// over and over, not a fresh allocation each time.
TEST(Allocation, OutputFramesComeFromAPool) {
  const std::string caps = BayerCaps("rggb", 64, 48);
  Harness h("tarvikconvert");
  h.SetCaps(caps);
  for (uint32_t seed : {1u, 2u, 3u}) {
    ASSERT_EQ(h.Push(RandomFrame(caps, seed)), GST_FLOW_OK);
    // The raw buffer is pulled here instead of calling Convert, which would return only the pixel
    // bytes. Releasing it before the next push lets it go back to its pool.
    GstBuffer* out = gst_harness_pull(h.Get());
    ASSERT_NE(out, nullptr);
    // A buffer taken from a pool points back to it, while one allocated directly has a null pool.
    EXPECT_NE(out->pool, nullptr);
    // At least 9216 bytes, not exactly: a pool may hand out larger buffers.
    EXPECT_GE(gst_buffer_get_size(out), size_t(3 * 64 * 48));
    gst_buffer_unref(out);
  }
}

// RGB to RGB is the same buffer passed on; RGB to BGR one pass exchanging red and blue.
TEST(Negotiation, RgbPassesThroughOrBecomesBgr) {
  // With 0 the rows have GStreamer's own stride, 111 bytes of RGB padded to 112. With 12 they are
  // 124 bytes apart and the buffer carries a GstVideoMeta saying so.
  for (int extra : {0, 12}) {
    const std::string caps = RawCaps("RGB", 37, 5);
    const GstFrame frame = RandomFrame(caps, 8, extra);
    {
      Harness same("tarvikconvert");
      same.SetCaps(caps);
      GstBuffer* in = BufferOf(frame);
      // Pushing gives away a reference, so an extra one is taken. It keeps the input alive until
      // the comparison; otherwise a new buffer could reuse the freed address and look like the
      // same one.
      ASSERT_EQ(gst_harness_push(same.Get(), gst_buffer_ref(in)), GST_FLOW_OK);
      GstBuffer* out = gst_harness_pull(same.Get());
      EXPECT_EQ(out, in);
      gst_buffer_unref(out);
      gst_buffer_unref(in);
    }
    Harness bgr("tarvikconvert");
    // Downstream's wish is set before the input caps so that the first negotiation already sees
    // it.
    gst_harness_set_sink_caps_str(bgr.Get(), "video/x-raw,format=BGR");
    bgr.SetCaps(caps);
    const std::vector<uint8_t> out = bgr.Convert(frame);
    ASSERT_EQ(out.size(), size_t(3 * 37 * 5));
    GstCaps* outCaps = bgr.OutputCaps();
    EXPECT_EQ(Field(gst_caps_get_structure(outCaps, 0), "format"), "BGR");
    gst_caps_unref(outCaps);
    int wrong = 0;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 37; ++x) {
        // The input is stepped by its padded stride, the output by exactly 3 * 37 bytes, because
        // Convert returns rows with the padding removed.
        const uint8_t* rgb = &frame.bytes[size_t(y * frame.stride + 3 * x)];
        const uint8_t* got = &out[size_t(3 * (y * 37 + x))];
        // Adds one for each pixel that differs, so a broken conversion shows up as a single
        // failure with a count.
        wrong += got[0] != rgb[2] || got[1] != rgb[1] || got[2] != rgb[0];
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Upstream that may choose a size is offered those the demosaic takes: even widths from 10,
// heights from 4, exactly the sizes the core demosaics.
TEST(Negotiation, BayerSizesAreThoseTheDemosaicTakes) {
  Harness h("tarvikconvert");
  GstPad* sink = gst_element_get_static_pad(h.Element(), "sink");
  // The filter starts on an odd width and a height below the limit, so both ends have to be moved:
  // 321 becomes 322 with a step of 2, and height 1 becomes 4. The framerate in the answer comes
  // from the element, as the filter names none.
  GstCaps* choice = gst_caps_from_string("video/x-bayer,format=rggb,width=[321,400],height=[1,8]");
  GstCaps* takes = gst_pad_query_caps(sink, choice);
  gchar* text = gst_caps_to_string(takes);
  EXPECT_STREQ(text,
               "video/x-bayer, format=(string)rggb, width=(int)[ 322, 400, 2 ], height=(int)[ 4, "
               "8 ], framerate=(fraction)[ 0/1, 2147483647/1 ]");
  g_free(text);
  gst_caps_unref(takes);
  gst_caps_unref(choice);
  // Two widths, one height: the one that demosaics is offered; when neither does, both are
  // (to be refused with words once fixed).
  for (int w = 1; w <= 24; ++w) {
    // Of two neighbouring widths just one is even, so at most one can demosaic. Width [9,10] at
    // height 4 must come back as 10, while [8,9] has no usable width and must come back unchanged.
    for (int ht = 1; ht <= 6; ++ht) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(ht));
      GstCaps* range =
          gst_caps_from_string(("video/x-bayer,format=bggr,width=[" + std::to_string(w) + "," +
                                std::to_string(w + 1) + "],height=" + std::to_string(ht))
                                   .c_str());
      GstCaps* got = gst_pad_query_caps(sink, range);
      ASSERT_FALSE(gst_caps_is_empty(got));
      const GstStructure* s = gst_caps_get_structure(got, 0);
      int width = 0;
      if (tarvik::DemosaicSizeOk(w, ht) || tarvik::DemosaicSizeOk(w + 1, ht)) {
        // Reading an int succeeds only when the width has been narrowed to a single value, so a
        // range left open fails here.
        EXPECT_TRUE(gst_structure_get_int(s, "width", &width));
        EXPECT_TRUE(tarvik::DemosaicSizeOk(width, ht)) << width;
      } else {
        EXPECT_EQ(Field(s, "width"),
                  "[ " + std::to_string(w) + ", " + std::to_string(w + 1) + " ]");
      }
      gst_caps_unref(got);
      gst_caps_unref(range);
    }
  }
  gst_object_unref(sink);
}

// One conversion: the input caps, the element's properties and what the core is set to.
struct Case {
  std::string caps;
  // Read twice: Properties writes it as the element's properties and CoreSettings as the core's
  // settings, which keeps the two sides of the comparison in step.
  Expected expected;
  // Bytes added to GStreamer's own row stride. Above 0 the frame also gets a GstVideoMeta, since
  // the caps alone no longer describe its rows.
  int extraStride;
  bool bayerProperty;  // GRAY8/GRAY16 with the bayer property (else the caps say it)
  std::string name;
};

// Writes the launch line for a case from the same values the core is given. A case must use the
// 3x3 or the 5x5 kernel, because any number other than the 5x5 one is written as 3x3.
std::string Properties(const Case& c) {
  const Expected& e = c.expected;
  std::string p = "tarvikconvert";
  // Bayer caps already name their pattern, so the property is set only for mono input. The pattern
  // number is turned back into the name that the property takes.
  if (c.bayerProperty) {
    for (const auto& pattern : kBayerPatterns)
      if (pattern.pattern == e.pattern) p += std::string(" bayer=") + pattern.name;
  }
  p += e.kernel == tarvik::kKernel5x5 ? " kernel=5x5" : " kernel=3x3";
  // The core counts gains in hundredths and the element takes factors: 125 becomes "1.250000".
  auto gain = [](int32_t hundredths) { return std::to_string(hundredths / 100.0); };
  p += " red-gain=" + gain(e.red) + " green-gain=" + gain(e.green) + " blue-gain=" + gain(e.blue);
  p += " data-bits=" + std::to_string(e.dataBits);
  return p;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Odd widths: rows GStreamer pads to 4 bytes, or pads further through a GstVideoMeta.
  for (const char* f : kRawFormats) {
    // For GRAY8, 37 pixels take a 40 byte row and 101 pixels a 104 byte row, so an element that
    // assumed packed rows would drift from the second row on.
    for (auto size : {std::pair<int, int>{37, 7}, {101, 9}}) {
      for (int extra : {0, 12}) {
        // The expected settings stay at their defaults, and the bayer property is not set.
        Case c{RawCaps(f, size.first, size.second), {}, extra, false, ""};
        c.name = std::string(f) + "_" + std::to_string(size.first) + "_pad" + std::to_string(extra);
        cases.push_back(c);
      }
    }
  }
  // Bayer, every pattern and kernel, with gains; even widths that GStreamer still pads.
  const int32_t gains[][3] = {{100, 100, 100}, {125, 80, 200}};
  for (const auto& p : kBayerPatterns) {
    for (int32_t kernel : {tarvik::kKernel3x3, tarvik::kKernel5x5}) {
      const std::string k = kernel == tarvik::kKernel5x5 ? "5x5" : "3x3";
      // As 8-bit mosaics these are padded from 38 to 40 and from 102 to 104 bytes. One height is
      // even and one odd, so the last row falls on either line of the pattern.
      for (auto size : {std::pair<int, int>{38, 8}, {102, 11}}) {
        for (int extra : {0, 12}) {
          // Gains go together with padding: unpadded frames run with all gains at 1.00, padded
          // ones with 1.25, 0.80 and 2.00.
          const int32_t* g = gains[extra ? 1 : 0];
          Expected e{p.pattern, kernel, g[0], g[1], g[2], 10};
          const std::string tail = "_" + std::string(p.name) + "_" + k + "_" +
                                   std::to_string(size.first) + "_pad" + std::to_string(extra);
          cases.push_back(
              {BayerCaps(p.name, size.first, size.second), e, extra, false, "bayer" + tail});
          // The narrower Bayer case is repeated for each mono format with the mosaic named by the
          // property, so the 16-bit formats pass through every pattern and kernel too. The wider
          // size is left to Bayer caps.
          for (const char* mono : {"GRAY8", "GRAY16_BE", "GRAY16_LE"}) {
            if (size.first != 38) continue;
            cases.push_back({RawCaps(mono, size.first, size.second), e, extra, true, mono + tail});
          }
        }
      }
    }
  }
  // The 16-bit data bits, grey and through the Bayer pass.
  for (int32_t bits : {10, 12, 14, 16}) {
    for (const char* mono : {"GRAY16_BE", "GRAY16_LE"}) {
      // Grey input has no size limit from the demosaic, so an odd 37x5 will do; the mosaic case
      // below needs an even width of at least 10 and uses 40x6. Its rows are 80 bytes of samples
      // plus 4 of padding.
      Expected grey{};
      grey.dataBits = bits;
      cases.push_back({RawCaps(mono, 37, 5), grey, 0, false,
                       std::string(mono) + "_bits" + std::to_string(bits)});
      Expected bayer{tarvik::kGR_BG, tarvik::kKernel5x5, 150, 100, 90, bits};
      cases.push_back({RawCaps(mono, 40, 6), bayer, 4, true,
                       std::string(mono) + "_grbg_bits" + std::to_string(bits)});
    }
  }
  return cases;
}

// Each case goes through a fresh element and a fresh core set to the same values. Both then
// convert two different frames in a row, so anything wrongly kept from the first frame shows in
// the second.
TEST(MatchesCore, EveryKindPatternAndKernelByteForByteTopDown) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name + ": " + c.caps + " / " + Properties(c));
    Harness h(Properties(c).c_str());
    h.SetCaps(c.caps);
    tarvik::ConverterState core;
    core.ApplySettings(CoreSettings(c.expected));
    // The core has one 16-bit kind and reads it high byte first, so little-endian frames have
    // their bytes exchanged on the core's side only.
    const bool littleEndian = c.caps.find("GRAY16_LE") != std::string::npos;
    for (uint32_t seed : {1u, 2u}) {
      const GstFrame frame = RandomFrame(c.caps, seed, c.extraStride);
      const std::vector<uint8_t> out = h.Convert(frame);
      // An empty result means nothing came out. Stopping here keeps that apart from a frame with
      // wrong pixels.
      ASSERT_FALSE(out.empty());
      EXPECT_TRUE(out == CoreTopDown(core, frame, littleEndian));
    }
  }
}

// Needs no core: two elements with equal properties get the same sample values in opposite byte
// orders and must agree. The property sets cover grey at 10 and 16 data bits and a mosaic at 12.
TEST(LittleEndian, EqualsTheBigEndianPathOnTheSwappedFrame) {
  for (const char* props : {"tarvikconvert data-bits=10", "tarvikconvert data-bits=16",
                            "tarvikconvert data-bits=12 bayer=bggr kernel=5x5 red-gain=1.5"}) {
    SCOPED_TRACE(props);
    Harness le(props), be(props);
    const std::string leCaps = RawCaps("GRAY16_LE", 66, 9), beCaps = RawCaps("GRAY16_BE", 66, 9);
    le.SetCaps(leCaps);
    be.SetCaps(beCaps);
    const GstFrame frame = RandomFrame(leCaps, 7, 8);
    const std::vector<uint8_t> out = le.Convert(frame);
    // Without this check, two elements that both gave nothing would count as equal.
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(out == be.Convert(SwappedSamples(frame, beCaps)));
  }
}

// Full-range 16-bit mono (GenICam Mono16): grey is each sample's high byte, and a mosaic
// demosaics as the 8-bit mosaic of those bytes would.
TEST(FullRange16, GreyIsTheHighByteAndAMosaicDemosaicsLikeItsHighBytes) {
  for (const char* format : {"GRAY16_BE", "GRAY16_LE"}) {
    SCOPED_TRACE(format);
    const bool littleEndian = std::string(format) == "GRAY16_LE";
    const std::string caps = RawCaps(format, 38, 8);
    const GstFrame frame = RandomFrame(caps, 12, 6);
    // The high bytes as a GRAY8 frame.
    GstFrame high = RandomFrame(RawCaps("GRAY8", 38, 8), 1, 0);
    // Overwrites the 38 pixels of each row with the high bytes and leaves the random padding
    // alone. Within a sample the high byte comes second in little-endian order: 0xAB12 is stored
    // as 12 AB, so x counts by two and one is added.
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 38; ++x)
        high.bytes[size_t(y * high.stride + x)] =
            frame.bytes[size_t(y * frame.stride + 2 * x + (littleEndian ? 1 : 0))];
    }
    Harness grey("tarvikconvert data-bits=16-grey");
    grey.SetCaps(caps);
    const std::vector<uint8_t> out = grey.Convert(frame);
    ASSERT_EQ(out.size(), size_t(3 * 38 * 8));
    int wrong = 0;
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 38; ++x) {
        const uint8_t want = high.bytes[size_t(y * high.stride + x)];
        const uint8_t* px = &out[size_t(3 * (y * 38 + x))];
        // Grey output repeats one value in all three channels, so each is held against the same
        // byte.
        wrong += px[0] != want || px[1] != want || px[2] != want;
      }
    }
    EXPECT_EQ(wrong, 0);
    for (const char* kernel : {"3x3", "5x5"}) {
      // Both elements share these properties; only the 16-bit one is also given data-bits. A
      // difference can then come only from how the samples were reduced to 8 bits.
      const std::string props = std::string("bayer=grbg red-gain=1.5 kernel=") + kernel;
      Harness mosaic(("tarvikconvert data-bits=16-grey " + props).c_str());
      Harness eight(("tarvikconvert " + props).c_str());
      mosaic.SetCaps(caps);
      eight.SetCaps(RawCaps("GRAY8", 38, 8));
      const std::vector<uint8_t> got = mosaic.Convert(frame);
      ASSERT_FALSE(got.empty());
      EXPECT_TRUE(got == eight.Convert(high)) << kernel;
    }
  }
}

// Asks the core's own parser for the number behind a kernel property, which also covers
// "directional". A name it does not know fails the test without ending it.
int32_t KernelNumber(const char* name) {
  int32_t kernel = -1;
  EXPECT_TRUE(tarvik::ParseKernel(name, &kernel)) << name;
  return kernel;
}

// A GRAY16 mosaic into RGBA64_LE when downstream asks for it: the 16-bit demosaic of the
// samples at their data bits, shifted up to 16, alpha opaque; BGR stays the first choice.
TEST(Deep, Gray16MosaicsGiveRgba64OnlyWhenDownstreamAsks) {
  for (const char* format : {"GRAY16_BE", "GRAY16_LE"}) {
    for (const char* kernel : {"3x3", "5x5", "directional"}) {
      SCOPED_TRACE(std::string(format) + " " + kernel);
      const bool littleEndian = std::string(format) == "GRAY16_LE";
      const int32_t w = 38, h = 8;
      const std::string caps = RawCaps(format, w, h);
      Harness h16(
          (std::string("tarvikconvert bayer=grbg data-bits=12 red-gain=1.5 kernel=") + kernel)
              .c_str());
      // RGBA64_LE is the only format downstream takes here, which forces the element off its first
      // choice.
      gst_harness_set_sink_caps_str(h16.Get(), "video/x-raw,format=RGBA64_LE");
      h16.SetCaps(caps);
      const GstFrame frame = RandomFrame(caps, 5, 6);
      // Pushed and pulled by hand, because Convert would copy three bytes a pixel and these pixels
      // have eight.
      ASSERT_EQ(h16.Push(frame), GST_FLOW_OK);
      GstBuffer* out = gst_harness_pull(h16.Get());
      ASSERT_NE(out, nullptr);
      GstCaps* outCaps = h16.OutputCaps();
      GstVideoInfo info;
      ASSERT_TRUE(gst_video_info_from_caps(&info, outCaps));
      gst_caps_unref(outCaps);
      ASSERT_EQ(GST_VIDEO_INFO_FORMAT(&info), GST_VIDEO_FORMAT_RGBA64_LE);
      std::vector<uint16_t> plane(size_t(w) * h), bgr(size_t(3) * w * h);
      // Index of the high byte within a sample. The loop below builds each sample as a number, so
      // the core gets host-order values whichever order the frame has.
      const int high = littleEndian ? 1 : 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = &frame.bytes[size_t(y * frame.stride + 2 * x)];
          plane[size_t(y) * w + x] = uint16_t(p[high] << 8 | p[1 - high]);
        }
      // The arguments repeat the launch line: 150 is red-gain 1.5, 12 the data bits and kGR_BG the
      // grbg pattern.
      ASSERT_TRUE(tarvik::DemosaicFrame16(
          tarvik::FactorsFromSettings(150, 100, 100), tarvik::PlaneRows16{plane.data(), w},
          tarvik::PixelRows16{bgr.data(), 3 * w}, w, h, 12, tarvik::kGR_BG, KernelNumber(kernel)));
      GstMapInfo map;
      ASSERT_TRUE(gst_buffer_map(out, &map, GST_MAP_READ));
      int wrong = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          // Four 16-bit channels make 8 bytes a pixel. The row step comes from the negotiated
          // format, while the expected plane has no padding.
          const uint8_t* px = map.data + y * GST_VIDEO_INFO_PLANE_STRIDE(&info, 0) + 8 * x;
          const uint16_t* want = &bgr[3 * (size_t(y) * w + x)];
          // The core writes blue first and the output red first, so the channels are taken in
          // reverse. Moving 12 bits up to 16 is a shift by 4: full scale 0xFFF becomes 0xFFF0,
          // while alpha is a full 0xFFFF.
          const int rgba[4] = {want[2] << 4, want[1] << 4, want[0] << 4, 0xFFFF};
          // Joining the two bytes by hand reads little-endian channels correctly on any host.
          for (int c = 0; c < 4; ++c) wrong += (px[2 * c] | px[2 * c + 1] << 8) != rgba[c];
        }
      gst_buffer_unmap(out, &map);
      gst_buffer_unref(out);
      EXPECT_EQ(wrong, 0);
    }
  }
  // Downstream taking either gets BGR; a non-GRAY16 input cannot give RGBA64_LE.
  Harness either("tarvikconvert bayer=grbg data-bits=12");
  gst_harness_set_sink_caps_str(either.Get(), "video/x-raw,format={BGR,RGBA64_LE}");
  either.SetCaps(RawCaps("GRAY16_BE", 38, 8));
  ASSERT_FALSE(either.Convert(RandomFrame(RawCaps("GRAY16_BE", 38, 8), 1)).empty());
  GstCaps* chosen = either.OutputCaps();
  EXPECT_EQ(Field(gst_caps_get_structure(chosen, 0), "format"), "BGR");
  gst_caps_unref(chosen);
  Harness deepOnly("tarvikconvert");
  // Giving the size as well makes the answer at the sink pad concrete. No bayer property is set,
  // yet GRAY16 must still be accepted and the 8-bit formats refused.
  gst_harness_set_sink_caps_str(deepOnly.Get(), "video/x-raw,format=RGBA64_LE,width=38,height=8");
  GstPad* sink = gst_element_get_static_pad(deepOnly.Element(), "sink");
  GstCaps* takes = gst_pad_query_caps(sink, nullptr);
  gst_object_unref(sink);
  for (const char* f : {"GRAY16_BE", "GRAY16_LE", "GRAY8", "UYVY"}) {
    GstCaps* c = gst_caps_from_string(RawCaps(f, 38, 8).c_str());
    // rfind with position 0 is a prefix test, true for both GRAY16 byte orders.
    EXPECT_EQ(gst_caps_can_intersect(c, takes), std::string(f).rfind("GRAY16", 0) == 0) << f;
    gst_caps_unref(c);
  }
  gst_caps_unref(takes);
}

TEST(RefusedCaps, SizesTheDemosaicCannotTakeWithAClearMessage) {
  // Each entry breaks at least one limit of the demosaic. The last two use mono caps, where only
  // the bayer property makes the limits apply; 9x9 is both odd and too narrow.
  const struct {
    const char* props;
    std::string caps;
  } refused[] = {
      {"tarvikconvert", BayerCaps("rggb", 641, 480)},  // odd width
      {"tarvikconvert", BayerCaps("bggr", 8, 480)},    // narrower than 10
      {"tarvikconvert", BayerCaps("gbrg", 640, 3)},    // lower than 4
      {"tarvikconvert bayer=rggb", RawCaps("GRAY8", 641, 480)},
      {"tarvikconvert bayer=grbg", RawCaps("GRAY16_LE", 9, 9)},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.caps);
    Harness h(r.props);
    h.SetCaps(r.caps);
    // The refusal is checked in three places: the flow return of the push, an error on the bus,
    // and no buffer reaching downstream. The message is matched up to "not ", after which the
    // refused size follows.
    EXPECT_EQ(h.Push(RandomFrame(r.caps, 3)), GST_FLOW_NOT_NEGOTIATED);
    EXPECT_NE(h.MessageText(GST_MESSAGE_ERROR)
                  .find("the Bayer demosaic takes even widths of at least 10 and heights of at "
                        "least 4, not "),
              std::string::npos);
    EXPECT_EQ(gst_harness_buffers_received(h.Get()), 0u);
  }
  // Without a mosaic the same sizes convert.
  Harness grey("tarvikconvert");
  // 641x3 breaks both the width and the height rule, so passing here shows that they bind only
  // when there is a mosaic.
  grey.SetCaps(RawCaps("GRAY8", 641, 3));
  EXPECT_FALSE(grey.Convert(RandomFrame(RawCaps("GRAY8", 641, 3), 4)).empty());
}

TEST(RefusedCaps, FramesLargerThanTheCoreTakes) {
  Harness h("tarvikconvert");
  GstCaps* big = gst_caps_from_string(RawCaps("GRAY8", 16385, 4).c_str());
  GstPad* sink = gst_element_get_static_pad(h.Element(), "sink");
  // Asking the pad is enough, so no frame of this size has to be made.
  EXPECT_FALSE(gst_pad_query_accept_caps(sink, big));
  gst_object_unref(sink);
  gst_caps_unref(big);
}

TEST(BadBuffers, ShortOrWronglyDescribedFramesAreDroppedWithAWarning) {
  for (const std::string& caps : {RawCaps("UYVY", 64, 8), BayerCaps("rggb", 64, 8)}) {
    SCOPED_TRACE(caps);
    Harness h("tarvikconvert");
    h.SetCaps(caps);
    // One byte short and without a GstVideoMeta: 1023 bytes of 1024 for UYVY, 511 of 512 for
    // Bayer.
    GstFrame shortFrame = RandomFrame(caps, 5);
    shortFrame.bytes.pop_back();
    // A GstVideoMeta whose last row reaches one byte past the buffer.
    GstFrame pastTheEnd = RandomFrame(caps, 6, 16);
    // The last row does not need its 16 bytes of padding, so cutting those would still leave a
    // whole frame. The 17th byte belongs to the row itself: for Bayer it ends at 7 * 80 + 64 = 624
    // and the buffer at 623.
    pastTheEnd.bytes.resize(pastTheEnd.bytes.size() - 17);
    // A GstVideoMeta whose rows are closer than a row is long.
    GstFrame overlapping = RandomFrame(caps, 7);
    // The bytes stay complete, so the size alone looks right. Only the halved stride, 32 for a 64
    // byte Bayer row, is wrong, and it reaches the element only through the meta.
    overlapping.meta = true;
    overlapping.stride /= 2;
    // Said once for the stream, however many follow.
    for (const GstFrame* bad : {&shortFrame, &pastTheEnd, &overlapping}) {
      EXPECT_TRUE(h.Convert(*bad).empty());
      // MessageText takes the warning off the bus and returns an empty string when there is none.
      // The first bad frame must therefore give text starting with these words, at position 0, and
      // the later ones nothing to find.
      EXPECT_EQ(h.MessageText(GST_MESSAGE_WARNING).find("a buffer smaller than its frame"),
                bad == &shortFrame ? 0u : std::string::npos);
    }
    // The stream goes on with whole frames.
    EXPECT_FALSE(h.Convert(RandomFrame(caps, 9)).empty());
    // A new stream says it again.
    gst_element_set_state(h.Element(), GST_STATE_NULL);
    // The trip through NULL ends the stream. The caps are set again because the restarted element
    // has to negotiate afresh.
    gst_harness_play(h.Get());
    h.SetCaps(caps);
    EXPECT_TRUE(h.Convert(shortFrame).empty());
    EXPECT_EQ(h.MessageText(GST_MESSAGE_WARNING).find("a buffer smaller than its frame"), 0u);
  }
}

// Every caps structure dc1394src offers (its pad template: it cannot stream without a camera)
// negotiates; open sizes (Format_7) are taken at 640x480.
TEST(Dc1394src, EveryCapsStructureItOffersNegotiates) {
  GstElementFactory* factory = gst_element_factory_find("dc1394src");
  ASSERT_NE(factory, nullptr) << "dc1394src (gstreamer1.0-plugins-bad) is not installed";
  GstCaps* offered = nullptr;
  // The templates can be read from the factory, so no source element is made. Getting the caps
  // yields a reference that is released at the end of the test.
  for (const GList* t = gst_element_factory_get_static_pad_templates(factory); t; t = t->next) {
    auto* templ = static_cast<GstStaticPadTemplate*>(t->data);
    if (templ->direction == GST_PAD_SRC) offered = gst_static_pad_template_get_caps(templ);
  }
  gst_object_unref(factory);
  ASSERT_NE(offered, nullptr);
  // Keeps the loop from passing merely because there was little or nothing to go through.
  ASSERT_GT(gst_caps_get_size(offered), 20u);
  for (guint i = 0; i < gst_caps_get_size(offered); ++i) {
    // A copy holding one structure, so fixing its size leaves the offered caps as they were.
    GstCaps* one = gst_caps_copy_nth(offered, i);
    GstStructure* s = gst_caps_get_structure(one, 0);
    // Only open ranges or lists are narrowed, to the value nearest 640; a structure with a fixed
    // width keeps it.
    gst_structure_fixate_field_nearest_int(s, "width", 640);
    gst_structure_fixate_field_nearest_int(s, "height", 480);
    // Settles whatever is still open, such as the framerate. The call takes over the caps it is
    // given, so its result has to replace them.
    one = gst_caps_fixate(one);
    // The harness and RandomFrame both take caps as text, so the fixed caps are written out once
    // and freed after the last use.
    gchar* text = gst_caps_to_string(one);
    SCOPED_TRACE(text);
    Harness h("tarvikconvert");
    h.SetCaps(text);
    EXPECT_FALSE(h.Convert(RandomFrame(text, i)).empty());
    g_free(text);
    gst_caps_unref(one);
  }
  gst_caps_unref(offered);
}

}  // namespace
}  // namespace tarvik_gst_test
