/*
 * Keeps strings as views into character blocks owned by a reference-counted Storage, of which a
 * list sees the first count_ entries. Appending writes into that Storage while no sharer can
 * notice; otherwise the strings are copied to a fresh one first.
 */
#include "core/StringList.h"

#include <algorithm>
#include <stdexcept>

namespace core {

namespace {
constexpr std::size_t kBlockChars = 64 * 1024;
}  // namespace

void StringList::Storage::Append(std::u16string_view head, std::u16string_view tail) {
  const std::size_t length = head.size() + tail.size();
  // With 65000 of 65536 used, 1000 more do not fit and the last 536 stay unused. An empty string
  // can pass the size test, yet still needs a block.
  if (block_size - block_used < length || blocks.empty()) {
    // A string longer than a block gets a block of its own.
    block_size = std::max(kBlockChars, length);
    blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(block_size));
    block_used = 0;
  }
  char16_t* at = blocks.back().get() + block_used;
  std::copy(head.begin(), head.end(), at);
  std::copy(tail.begin(), tail.end(), at + head.size());
  block_used += length;
  // The view stays valid because blocks are never resized; a growing vector moves only their
  // pointers.
  entries.emplace_back(at, length);
}

StringList::StringList(std::initializer_list<std::u16string_view> strings) {
  for (std::u16string_view text : strings) push_back(text);
}

std::u16string_view StringList::at(std::size_t index) const {
  if (index >= count_) throw std::out_of_range("List index out of bounds");
  return (*this)[index];
}

void StringList::Detach(std::size_t keep) {
  auto fresh = std::make_shared<Storage>();
  fresh->entries.reserve(keep + 1);
  for (std::size_t i = 0; i < keep; ++i) fresh->Append(storage_->entries[i], {});
  storage_ = std::move(fresh);
}

void StringList::push_back(std::u16string_view head, std::u16string_view tail) {
  if (!storage_) {
    storage_ = std::make_shared<Storage>();
  } else if (storage_.use_count() == 1) {
    // Their characters stay in the block, as block_used is not wound back.
    storage_->entries.resize(count_);  // drop what this list removed
  } else if (storage_->entries.size() != count_) {
    Detach(count_);  // another list holds strings past this one's end
  }
  // Appending past every sharer's end changes nothing any other list sees.
  storage_->Append(head, tail);
  ++count_;
}

// The entry itself stays in storage_, where sharers may still see it.
void StringList::pop_back() { --count_; }

// Linear, except for the last entry.
void StringList::erase(std::size_t index) {
  if (index + 1 == count_) return pop_back();
  auto fresh = std::make_shared<Storage>();
  fresh->entries.reserve(count_ - 1);
  for (std::size_t i = 0; i < count_; ++i) {
    if (i != index) fresh->Append(storage_->entries[i], {});
  }
  storage_ = std::move(fresh);
  --count_;
}

void StringList::clear() {
  storage_.reset();
  count_ = 0;
}

bool operator==(const StringList& a, const StringList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace core
