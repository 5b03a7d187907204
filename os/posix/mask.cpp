/*
 * Compares a name with a mask one UTF-16 unit at a time, then retries without a trailing ".*" if
 * that fails.
 */
#include "os/posix/mask.h"

namespace os {
namespace {

// Glob match with one backtracking point: the last `*` seen.
bool Glob(std::u16string_view mask, std::u16string_view name) {
  std::size_t m = 0, n = 0;
  std::size_t star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == u'*') {
      star = m++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      // Let the star take one more character: "*ab" on "aab" fails at the second "a", then matches
      // from there.
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

}  // namespace

bool MatchesMask(std::u16string_view mask, std::u16string_view name) {
  if (Glob(mask, name)) return true;
  // "*.*" on "README" finds no dot, but the remaining "*" matches.
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == u".*" &&
         Glob(mask.substr(0, mask.size() - 2), name);
}

}  // namespace os
