#include "rtl/StringList.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "os/memory.h"

namespace rtl {
namespace {
// Blocks of characters double from 16 KiB to 1 MiB, as chunks do.
constexpr std::size_t kFirstBlockChars = 8 * 1024;
constexpr std::size_t kLargestBlockChars = 512 * 1024;

void* Pages(std::size_t bytes) {
  void* pages = os::AllocatePages(bytes);
  if (pages == nullptr) throw std::bad_alloc();
  return pages;
}
}  // namespace

template <typename T>
void StringList::PagedArray<T>::NewChunk() {
  const std::size_t size = ChunkSize(chunks_.size());
  chunks_.reserve(chunks_.size() + 1);  // before taking the pages, which it would drop
  chunks_.push_back(static_cast<T*>(Pages(size * sizeof(T))));
  next_ = chunks_.back();
  chunk_end_ = next_ + size;
}

template <typename T>
void StringList::PagedArray<T>::Truncate(std::size_t size) {
  if (size >= size_) return;
  size_ = size;
  // Finds how many chunks the remaining elements reach into; size 0 is handled apart because size_
  // - 1 would wrap.
  const std::size_t needed = size_ == 0 ? 0 : Locate(size_ - 1).first + 1;
  while (chunks_.size() > needed) {
    os::FreePages(chunks_.back(), ChunkSize(chunks_.size() - 1) * sizeof(T));
    chunks_.pop_back();
  }
  if (chunks_.empty()) {
    next_ = chunk_end_ = nullptr;
    return;
  }
  // The last kept chunk may be partly full, so the append position goes just behind the last
  // element.
  const auto [chunk, offset] = Locate(size_ - 1);
  next_ = chunks_[chunk] + offset + 1;
  chunk_end_ = chunks_[chunk] + ChunkSize(chunk);
}

StringList::Storage::~Storage() {
  for (const Block& block : blocks) os::FreePages(block.chars, block.size * sizeof(char16_t));
}

std::u16string_view StringList::Storage::Keep(std::u16string_view text) {
  // With 8000 of the first 8192 characters used, a text of 300 doesn't fit the 192 left, so a
  // block of 16384 is opened and those 192 stay unused.
  if (blocks.empty() || blocks.back().size - block_used < text.size()) {
    // A string longer than a block gets a block of its own.
    const std::size_t next =
        blocks.empty() ? kFirstBlockChars : std::min(blocks.back().size * 2, kLargestBlockChars);
    const std::size_t size = std::max(next, text.size());
    // Reserving first means push_back can't throw and leak the new pages.
    blocks.reserve(blocks.size() + 1);
    blocks.push_back({static_cast<char16_t*>(Pages(size * sizeof(char16_t))), size});
    block_used = 0;
  }
  char16_t* at = blocks.back().chars + block_used;
  std::copy(text.begin(), text.end(), at);
  block_used += text.size();
  return {at, text.size()};
}

void StringList::Storage::Append(std::u16string_view head, std::u16string_view tail) {
  if (tail.size() > std::numeric_limits<std::uint32_t>::max() ||
      heads.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("String list too long");
  }
  // Compares with the latest head only, so a run of equal heads shares one copy: A, A, B, A stores
  // A, B, A. Entries without a head use index 0.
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

// Copies the visible strings except the one at skip into fresh storage, closing the gap. Passing
// count_ skips nothing. The old storage is released only after the copy, since Parts reads from
// it.
void StringList::Detach(std::size_t skip) {
  auto fresh = std::make_shared<Storage>();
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
    storage_->entries.Truncate(Extent());  // drop what this list removed at its end
  } else if (storage_->entries.size() != Extent()) {
    Detach(count_);  // another list holds strings past this one's end
  }
  // Appending past every sharer's end changes nothing any other list sees.
  storage_->Append(head, tail);
  ++count_;
}

// The list must not be empty, or count_ wraps. The entry itself stays in storage, where other
// lists may still use it.
void StringList::pop_back() {
  --count_;
  if (gap_at_ >= count_) gap_at_ = gap_size_ = 0;  // the gap is at the end now: nothing to skip
}

// Erasing 2, then 1, then 1 from six strings gives a gap at 2 of size 1, at 1 of size 2, and at 1
// of size 3, leaving three strings.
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
