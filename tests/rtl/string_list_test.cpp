#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "rtl/StringList.h"

using rtl::StringList;

namespace {

std::vector<std::u16string> Strings(const StringList& list) {
  return std::vector<std::u16string>(list.begin(), list.end());
}

// Lists that share their strings must still behave as values: a few lists
// go through copies, appends and removals in a random order, and each must
// always hold what a plain vector put through the same steps holds.
TEST(StringList, CopiesBehaveAsValuesThroughAnyMixOfChanges) {
  constexpr int kLists = 4;
  std::vector<StringList> lists(kLists);
  std::vector<std::vector<std::u16string>> models(kLists);
  std::mt19937 random(20261215);
  for (int step = 0; step < 5000; ++step) {
    const int i = static_cast<int>(random() % kLists);
    const int j = static_cast<int>(random() % kLists);
    switch (random() % 6) {
      case 0:  // a copy, as Items.Assign(LastListing) makes
        lists[j] = lists[i];
        models[j] = models[i];
        break;
      case 1:
      case 2: {
        const std::u16string head = u"/photos/" + std::u16string(random() % 40, u'a' + step % 26);
        const std::u16string tail = u"/" + std::u16string(1, u'0' + static_cast<char16_t>(j));
        lists[i].push_back(head, tail);
        models[i].push_back(head + tail);
        break;
      }
      case 3:
        if (!models[i].empty()) {
          lists[i].pop_back();
          models[i].pop_back();
        }
        break;
      case 4:
        if (!models[i].empty()) {
          // Half the time near the end, as a run removes a finished entry
          // in front of the ones it keeps; else anywhere.
          const std::size_t size = models[i].size();
          const std::size_t near_end = size - 1 - std::min<std::size_t>(random() % 4, size - 1);
          const std::size_t at = random() % 2 == 0 ? near_end : random() % size;
          lists[i].erase(at);
          models[i].erase(models[i].begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      case 5:
        if (random() % 8 == 0) {
          lists[i].clear();
          models[i].clear();
        }
        break;
    }
    for (int k = 0; k < kLists; ++k) {
      ASSERT_EQ(Strings(lists[k]), models[k]) << "list " << k << " after step " << step;
    }
  }
}

// A long list: its strings and their entries fill storage that grows in
// steps; every string is where it was put, across each step, also after
// the list has shrunk past one and grown again.
TEST(StringList, KeepsEveryStringOfALongListInPlace) {
  constexpr std::size_t kCount = 140000;  // past the last step
  const auto text = [](std::size_t i) {
    const std::string digits = std::to_string(i);
    return u"/photos/folder " + std::u16string(digits.begin(), digits.end()) + u".jpg";
  };
  StringList list;
  for (std::size_t i = 0; i < kCount; ++i) list.push_back(u"/head" + text(i / 100), text(i));
  ASSERT_EQ(list.size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(list[i], u"/head" + text(i / 100) + text(i)) << i;
  }
  for (const std::size_t size : {std::size_t{130048}, std::size_t{3072}, std::size_t{1023},
                                 std::size_t{1}, std::size_t{0}}) {
    while (list.size() > size) list.pop_back();
    list.push_back(u"again");  // where the dropped ones were
    ASSERT_EQ(list.back(), u"again") << size;
    if (size > 0) {
      ASSERT_EQ(list[size - 1], u"/head" + text((size - 1) / 100) + text(size - 1));
    }
    list.pop_back();
  }
  EXPECT_TRUE(list.empty());
}

TEST(StringList, HoldsStringsLongerThanAStorageBlock) {
  StringList list = {u"short"};
  const std::u16string long_path(200000, u'x');
  list.push_back(long_path);
  list.push_back(u"after");
  EXPECT_EQ(Strings(list), (std::vector<std::u16string>{u"short", long_path, u"after"}));
}

TEST(StringList, AtChecksTheIndex) {
  const StringList list = {u"a", u"b"};
  EXPECT_EQ(list.at(1), u"b");
  EXPECT_THROW(list.at(2), std::out_of_range);
  EXPECT_THROW(StringList().at(0), std::out_of_range);
}

}  // namespace
