/*
 * Checks os::MatchesMask against a table of masks and names, each row run as a test of its own
 * that compares the result with the row's expected answer.
 */
#include "os/posix/mask.h"

#include <gtest/gtest.h>

#include "os/utf8.h"

namespace {

struct MaskCase {
  std::u16string mask;
  std::u16string name;
  bool matches;
  // GoogleTest finds this by argument-dependent lookup to print a case; the names are encoded
  // first because a narrow stream cannot print UTF-16 strings.
  friend void PrintTo(const MaskCase& c, std::ostream* out) {
    *out << os::EncodeFileName(c.mask) << " ~ " << os::EncodeFileName(c.name);
  }
};

class MaskReading : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskReading, MatchesAsTheWindowsSearchDoes) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(os::MatchesMask(c.mask, c.name), c.matches);
}

// "*.*" takes "README" and "photo.*" takes "photo", though neither name has a dot. "*.jpg" refuses
// "a.JPG", so case counts, and "exact.txt" refuses "exact.txt2", so a mask must cover the whole
// name.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskReading,
    ::testing::Values(MaskCase{u"*.*", u"photo.jpg", true}, MaskCase{u"*.*", u"README", true},
                      MaskCase{u"*.*", u".hidden", true}, MaskCase{u"*.*", u".", true},
                      MaskCase{u"*.*", u"..", true}, MaskCase{u"*.*", u"a.b.c", true},
                      MaskCase{u"*", u"anything", true}, MaskCase{u"*.jpg", u"a.jpg", true},
                      MaskCase{u"*.jpg", u"a.jpeg", false}, MaskCase{u"*.jpg", u"a.JPG", false},
                      MaskCase{u"*.jpg", u"sub", false}, MaskCase{u"?.jpg", u"a.jpg", true},
                      MaskCase{u"?.jpg", u"ab.jpg", false}, MaskCase{u"a*b*c", u"axxbyyc", true},
                      MaskCase{u"a*b*c", u"axxbyy", false}, MaskCase{u"photo.*", u"photo", true},
                      MaskCase{u"exact.txt", u"exact.txt", true},
                      MaskCase{u"exact.txt", u"exact.txt2", false}));

}  // namespace
