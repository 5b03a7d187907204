/*
 * Pins how file names pass between raw bytes and UTF-16 and back without loss. Valid UTF-8 decodes
 * normally; a byte that fits no valid sequence becomes the lone unit 0xDC00 plus its value, so E9
 * gives DCE9, and encoding turns it back. A table fixes exact results, and a sweep checks
 * reversibility alone.
 */
#include "os/utf8.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* label;
  std::string bytes;
  std::u16string text;
  friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }
};

class FileNameMapping : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameMapping, DecodesAndRoundTrips) {
  const NameCase& c = GetParam();
  EXPECT_EQ(os::DecodeFileName(c.bytes), c.text);
  // Encodes the table's text, not the decoder's output, so matching errors in both directions
  // cannot cancel out.
  EXPECT_EQ(os::EncodeFileName(c.text), c.bytes);
}

// C0 AF must stay two escaped units: read loosely it would become a slash, a path separator.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameMapping,
    ::testing::Values(NameCase{"ascii", "photo 1.jpg", u"photo 1.jpg"},
                      NameCase{"two_byte", "caf\xC3\xA9.jpg", u"caf\u00E9.jpg"},
                      NameCase{"three_byte", "\xE5\x86\x99\xE7\x9C\x9F", u"\u5199\u771F"},
                      NameCase{"astral", "\xF0\x9F\x93\xB7", u"\U0001F4F7"},
                      NameCase{"latin1_byte", "caf\xE9.jpg", u"caf\xDCE9.jpg"},
                      NameCase{"lone_continuation", "a\x80z", u"a\xDC80z"},
                      NameCase{"truncated_sequence", "x\xE5\x86", u"x\xDCE5\xDC86"},
                      NameCase{"overlong_slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
                      NameCase{"encoded_surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
                      NameCase{"past_unicode", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
                      NameCase{"all_high_bytes", "\xFF\xFE", u"\xDCFF\xDCFE"}),
    [](const auto& info) { return info.param.label; });

TEST(FileNameMapping, EveryByteStringSurvivesTheRoundTrip) {
  // Every pair of bytes, so each lead byte meets every follower.
  for (int first = 1; first < 256; ++first) {
    for (int second = 1; second < 256; ++second) {
      // Braces make a two-character string; parentheses would mean a count and a fill character.
      const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
      ASSERT_EQ(os::EncodeFileName(os::DecodeFileName(bytes)), bytes) << first << "," << second;
    }
  }
}

}  // namespace
