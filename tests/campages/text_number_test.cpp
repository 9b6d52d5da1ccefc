// Numbers read from and written to the pages' edits.
#include <gtest/gtest.h>

#include "iidc_rates.h"
#include "text_number.h"

namespace {

using namespace campages;
using namespace iidc;

// Skips leading white space, takes one sign directly before the digits and stops at the first
// other character. Text without digits gives 0, so "- 3" does too. Values too large stop at the
// limits of int32_t and do not wrap.
TEST(ParseDecimal, ReadsAsAtoiDoes) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {{"300", 300},
                        {"  12abc", 12},
                        {"-5", -5},
                        {"+7", 7},
                        {"abc", 0},
                        {"", 0},
                        {"\t\n42", 42},
                        {"1 2", 1},
                        {"- 3", 0},
                        {"2147483647", 2147483647},
                        {"99999999999", 2147483647},
                        {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

// The limit is on length, not value: nine zeros are refused although they would fit. Failure is an
// empty optional, which keeps it apart from a valid 0.
TEST(ParseRegisterHex, DigitsOfEitherCase) {
  EXPECT_EQ(ParseRegisterHex("F0F00400"), 0xF0F00400u);
  EXPECT_EQ(ParseRegisterHex("deadBEEF"), 0xDEADBEEFu);
  EXPECT_EQ(ParseRegisterHex("0"), 0u);
  EXPECT_EQ(ParseRegisterHex("00000000"), 0u);
  EXPECT_FALSE(ParseRegisterHex("000000000").has_value());
  EXPECT_FALSE(ParseRegisterHex("x1").has_value());
}

// Register words are padded to eight lower-case digits.
TEST(Formatting, Texts) {
  EXPECT_EQ(FormatDecimal(-12), "-12");
  EXPECT_EQ(FormatRegisterHex(0x80000000u), "80000000");
  EXPECT_EQ(FormatRegisterHex(0xABu), "000000ab");
  EXPECT_EQ(FormatRate(1.875), "1.875");
  EXPECT_EQ(FormatRate(30.00003), "30.000");
}

}  // namespace
