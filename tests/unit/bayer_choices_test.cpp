// The Bayer patterns and kernels by name: what command lines, sessions, recordings, lists and
// the GStreamer caps call them, and what they refuse.
#include "bayer_choices.h"

#include <gtest/gtest.h>

#include <string>

#include "text_parse.h"

namespace {

using namespace tarvik;

// Checks how pattern and kernel numbers map to names and list positions, and how strict the text
// helpers behind them are. Tables of cases run through one loop, and the input goes into the
// failure message so a broken row names itself. The parsers return a bool and write through a
// pointer, so their tests preload the output with 77 or 99 and expect that value after a refusal.
// A pattern's number is its index in kPatterns, while kernels have numbers separate from their
// positions: 0 is a valid pattern but no kernel.
TEST(BayerPatterns, NamesNumbersAndCapsFormats) {
  const struct {
    int32_t pattern;
    const char* name;
    const char* gst;
  } facts[] = {
      {0, "GB/RG", "gbrg"}, {1, "BG/GR", "bggr"}, {2, "RG/GB", "rggb"}, {3, "GR/BG", "grbg"}};
  for (const auto& f : facts) {
    SCOPED_TRACE(f.name);
    EXPECT_STREQ(BayerPatternName(f.pattern), f.name);
    EXPECT_STREQ(kPatterns[f.pattern].gstFormat, f.gst);
    EXPECT_TRUE(IsBayerPattern(f.pattern));
  }
  for (int32_t p : {-1, 4, 100}) {
    EXPECT_EQ(BayerPatternName(p), nullptr) << p;
    EXPECT_FALSE(IsBayerPattern(p)) << p;
  }
}

// The joined name is the name without its slash. Digits must match exactly, so "2" is pattern 2
// but "02" is refused, as is a stray space at the end.
TEST(BayerPatterns, ParseTakesNameJoinedNameOrNumberInAnyCase) {
  const struct {
    const char* text;
    int32_t pattern;  // -1: refused
  } cases[] = {{"RG/GB", 2},  {"rg/gb", 2}, {"RGGB", 2},  {"rggb", 2},   {"2", 2},   {"GB/RG", 0},
               {"0", 0},      {"GR/BG", 3}, {"bg/gr", 1}, {"4", -1},     {"-1", -1}, {"RG/G", -1},
               {"RG GB", -1}, {"", -1},     {"02", -1},   {"RG/GB ", -1}};
  for (const auto& c : cases) {
    int32_t pattern = 77;
    EXPECT_EQ(ParsePattern(c.text, &pattern), c.pattern >= 0) << c.text;
    EXPECT_EQ(pattern, c.pattern >= 0 ? c.pattern : 77) << c.text;  // untouched when refused
  }
}

TEST(DemosaicKernels, TableNamesAndPositions) {
  EXPECT_STREQ(KernelName(kKernel3x3), "3x3");
  EXPECT_STREQ(KernelName(kKernel5x5), "5x5");
  EXPECT_STREQ(FindKernel(kKernel3x3)->description, "3x3 (bilinear)");
  EXPECT_STREQ(FindKernel(kKernel5x5)->description, "5x5 (gradient-corrected)");
  // An unknown kernel gets position 0, the same as 3x3, so a caller has to ask IsKernel to tell
  // the two apart.
  for (int32_t k : {0, -1, 99}) {
    EXPECT_EQ(KernelName(k), nullptr) << k;
    EXPECT_FALSE(IsKernel(k)) << k;
    EXPECT_EQ(KernelPosition(k), 0) << k;
  }
  // Lists show the table in order; a position gives back its kernel, any other the first.
  for (int i = 0; i < kKernelCount; ++i) {
    EXPECT_EQ(KernelPosition(kKernels[i].kernel), i);
    EXPECT_EQ(KernelAt(i), kKernels[i].kernel);
  }
  EXPECT_EQ(KernelAt(-1), kKernel3x3);
  EXPECT_EQ(KernelAt(kKernelCount), kKernel3x3);
  EXPECT_STREQ(KernelName(kKernelDirectional), "directional");
  EXPECT_EQ(KernelChoices(), "3x3, 5x5 or directional");
  EXPECT_EQ(PatternChoices(), "GB/RG, BG/GR, RG/GB or GR/BG");
  EXPECT_EQ(PatternChoices("off"), "GB/RG, BG/GR, RG/GB, GR/BG or off");
}

TEST(DemosaicKernels, RecordingsTakeExactNamesCommandLinesAnyCase) {
  EXPECT_EQ(KernelNamed("3x3"), kKernel3x3);
  EXPECT_EQ(KernelNamed("5x5"), kKernel5x5);
  EXPECT_EQ(KernelNamed("directional"), kKernelDirectional);
  // 0 is the answer for no match, which works because no kernel has that number.
  EXPECT_EQ(KernelNamed("5X5"), 0);
  EXPECT_EQ(KernelNamed("5x5 "), 0);
  EXPECT_EQ(KernelNamed(""), 0);
  int32_t kernel = 0;
  EXPECT_TRUE(ParseKernel("5X5", &kernel));
  EXPECT_EQ(kernel, kKernel5x5);
  EXPECT_TRUE(ParseKernel("3x3", &kernel));
  EXPECT_EQ(kernel, kKernel3x3);
  kernel = 77;
  // Kernels parse by name only: "1" and "3" are refused here, whereas ParsePattern takes a
  // pattern's number.
  for (const char* bad : {"", "3", "1", "3x5", "5x5x", "x5x5"}) {
    EXPECT_FALSE(ParseKernel(bad, &kernel)) << bad;
    EXPECT_EQ(kernel, 77) << bad;
  }
}

// Both ends of the int32_t range parse, and one past the top, 2147483648, is refused rather than
// wrapped. Signs other than a leading minus, spaces and exponents are refused too.
TEST(Text, StrictIntegers) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {{"0", true, 0},
               {"-7", true, -7},
               {"2147483647", true, INT32_MAX},
               {"-2147483648", true, INT32_MIN},
               {"2147483648", false, 0},
               {"", false, 0},
               {"-", false, 0},
               {"+5", false, 0},
               {" 5", false, 0},
               {"5 ", false, 0},
               {"12345678901", false, 0},
               {"1e3", false, 0}};
  for (const auto& c : cases) {
    int32_t v = 99;
    EXPECT_EQ(text::ParseInt(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
  }
}

TEST(Text, EndingsInEitherCase) {
  EXPECT_TRUE(text::EndsWithNoCase("shot.PNG", ".png"));
  EXPECT_TRUE(text::EndsWithNoCase("rec.Json", ".JSON"));
  EXPECT_TRUE(text::EndsWithNoCase(".raw", ".raw"));
  // The text is one character shorter than the ending, so the lengths must be compared before the
  // characters are.
  EXPECT_FALSE(text::EndsWithNoCase("raw", ".raw"));
  EXPECT_FALSE(text::EndsWithNoCase("shot.png.bmp", ".png"));
  EXPECT_FALSE(text::EndsWithNoCase("", ".png"));
  EXPECT_EQ(text::Upper("rg/gb 5x5"), "RG/GB 5X5");
}

TEST(Text, ChoicesAsMessagesListThem) {
  EXPECT_EQ(text::ChoiceList({}), "");
  EXPECT_EQ(text::ChoiceList({"a"}), "a");
  // The last separator is "or" with no comma before it, so two choices have no comma at all.
  EXPECT_EQ(text::ChoiceList({"a", "b"}), "a or b");
  EXPECT_EQ(text::ChoiceList({"a", "b", "c"}), "a, b or c");
}

}  // namespace
