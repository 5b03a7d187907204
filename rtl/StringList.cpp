#include "rtl/StringList.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace rtl {
namespace {
constexpr std::size_t kBlockChars = 64 * 1024;
}  // namespace

std::u16string_view StringList::Storage::Keep(std::u16string_view text) {
  if (block_size - block_used < text.size() || blocks.empty()) {
    // A string longer than a block gets a block of its own.
    block_size = std::max(kBlockChars, text.size());
    blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(block_size));
    block_used = 0;
  }
  char16_t* at = blocks.back().get() + block_used;
  std::copy(text.begin(), text.end(), at);
  block_used += text.size();
  return {at, text.size()};
}

void StringList::Storage::Append(std::u16string_view head, std::u16string_view tail) {
  if (tail.size() > std::numeric_limits<std::uint32_t>::max() ||
      heads.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("String list too long");
  }
  if (!head.empty() && heads.back() != head) heads.push_back(Keep(head));
  const auto head_index = static_cast<std::uint32_t>(head.empty() ? 0 : heads.size() - 1);
  const std::u16string_view kept = Keep(tail);
  entries.push_back({kept.data(), static_cast<std::uint32_t>(kept.size()), head_index});
}

StringList::StringList(std::initializer_list<std::u16string_view> strings) {
  for (std::u16string_view text : strings) push_back(text);
}

std::pair<std::u16string_view, std::u16string_view> StringList::Parts(std::size_t index) const {
  const Storage::Entry& entry = storage_->entries[Stored(index)];
  return {storage_->heads[entry.head], {entry.tail, entry.tail_size}};
}

std::u16string StringList::operator[](std::size_t index) const {
  const auto [head, tail] = Parts(index);
  std::u16string text;
  text.reserve(head.size() + tail.size());
  text.append(head).append(tail);
  return text;
}

std::u16string StringList::at(std::size_t index) const {
  if (index >= count_) throw std::out_of_range("List index out of bounds");
  return (*this)[index];
}

void StringList::Detach(std::size_t skip) {
  auto fresh = std::make_shared<Storage>();
  fresh->entries.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) {
    if (i == skip) continue;
    const auto [head, tail] = Parts(i);
    fresh->Append(head, tail);
  }
  storage_ = std::move(fresh);
  count_ -= skip < count_ ? 1 : 0;
  gap_at_ = gap_size_ = 0;
}

void StringList::push_back(std::u16string_view head, std::u16string_view tail) {
  if (!storage_) {
    storage_ = std::make_shared<Storage>();
  } else if (storage_.use_count() == 1) {
    storage_->entries.resize(Extent());  // drop what this list removed at its end
  } else if (storage_->entries.size() != Extent()) {
    Detach(count_);  // another list holds strings past this one's end
  }
  // Appending past every sharer's end changes nothing any other list sees.
  storage_->Append(head, tail);
  ++count_;
}

void StringList::pop_back() {
  --count_;
  if (gap_at_ >= count_) gap_at_ = gap_size_ = 0;  // the gap is at the end now: nothing to skip
}

void StringList::erase(std::size_t index) {
  if (index + 1 == count_) return pop_back();
  if (gap_size_ == 0) {
    gap_at_ = index;
  } else if (index + 1 == gap_at_) {
    gap_at_ = index;              // just in front of the gap: it grows forward
  } else if (index != gap_at_) {  // (just behind it, it grows back)
    return Detach(index);
  }
  ++gap_size_;
  --count_;
}

void StringList::clear() {
  storage_.reset();
  count_ = gap_at_ = gap_size_ = 0;
}

bool operator==(const StringList& a, const StringList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace rtl
