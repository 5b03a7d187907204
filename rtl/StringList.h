// The string list that a listing, LastListing and the found-files list
// hold: insertion order, unsorted, duplicates allowed.
//
// A listing's paths share their folders: each string is kept as a head
// (its folder, stored once for all the entries of that folder) and a tail
// (the name), in a few large blocks rather than one allocation each. Copies
// share the blocks: handing a listing to the list box copies no string, and
// the run's removal of the last entry costs nothing whatever the length. A
// copy behaves as a value all the same: what one list appends or removes,
// no other list sees. Strings are read as values, put together on demand.
// Removals next to one another cost nothing either: a list skips one run
// of removed strings without moving the rest, so a run that removes each
// finished entry in front of the ones it keeps stays as cheap as one that
// keeps none.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rtl {

class StringList {
 public:
  using value_type = std::u16string;

  class const_iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // yields values, not references
    using value_type = std::u16string;
    using difference_type = std::ptrdiff_t;
    using reference = std::u16string;
    using pointer = void;

    const_iterator() = default;
    const_iterator(const StringList* list, std::size_t index) : list_(list), index_(index) {}
    std::u16string operator*() const { return (*list_)[index_]; }
    std::u16string operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() { return ++index_, *this; }
    const_iterator operator++(int) { return {list_, index_++}; }
    const_iterator& operator--() { return --index_, *this; }
    const_iterator operator--(int) { return {list_, index_--}; }
    const_iterator& operator+=(difference_type n) {
      index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.index_ <=> b.index_;
    }

   private:
    const StringList* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  StringList() = default;
  StringList(std::initializer_list<std::u16string_view> strings);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::u16string operator[](std::size_t index) const;
  // std::out_of_range when there is no string at `index`.
  std::u16string at(std::size_t index) const;
  std::u16string front() const { return (*this)[0]; }
  std::u16string back() const { return (*this)[count_ - 1]; }
  // The string at `index` in its two parts, as stored: no copy made.
  std::pair<std::u16string_view, std::u16string_view> Parts(std::size_t index) const;

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  void push_back(std::u16string_view text) { push_back({}, text); }
  // Appends `head` followed by `tail` as one string. A head equal to the
  // one appended just before is stored once: a listing appends each name
  // behind its folder so.
  void push_back(std::u16string_view head, std::u16string_view tail);
  void pop_back();
  // Removes the string at `index`: at once for the last and for one next to
  // the strings removed before it, by copying the rest for any other.
  void erase(std::size_t index);
  void clear();

  friend bool operator==(const StringList& a, const StringList& b);

 private:
  // Elements kept in chunks of whole pages from the system: the array
  // grows a chunk at a time, never moves what it holds, and what it drops
  // goes back to the system at once. A list made anew each time (a folder
  // listed again) then leaves nothing behind in the C library's heap to
  // grow it by. The chunks double from 16 KiB to 1 MiB: a short list takes
  // little, a long one few calls to the system.
  template <typename T>
  class PagedArray {
   public:
    PagedArray() = default;
    PagedArray(const PagedArray&) = delete;
    PagedArray& operator=(const PagedArray&) = delete;
    ~PagedArray() { Truncate(0); }

    std::size_t size() const { return size_; }
    const T& operator[](std::size_t index) const {
      const auto [chunk, offset] = Locate(index);
      return chunks_[chunk][offset];
    }
    const T& back() const { return (*this)[size_ - 1]; }
    void push_back(const T& value) {
      if (next_ == chunk_end_) NewChunk();
      *next_++ = value;
      ++size_;
    }
    // Drops the elements from `size` on.
    void Truncate(std::size_t size);

   private:
    static constexpr std::size_t kFirst = 16 * 1024 / sizeof(T);  // elements of chunk 0
    static constexpr int kDoublings = 6;                          // chunk 6 on: 1 MiB
    static_assert((kFirst & (kFirst - 1)) == 0, "a power of two, for shifts");
    static std::size_t ChunkSize(std::size_t chunk) {
      return kFirst << std::min<std::size_t>(chunk, kDoublings);
    }
    // The chunk that holds `index`, and where in it.
    static std::pair<std::size_t, std::size_t> Locate(std::size_t index) {
      constexpr std::size_t kGrowing = kFirst * ((std::size_t{2} << kDoublings) - 1);
      if (index < kGrowing) {
        const auto chunk = static_cast<std::size_t>(std::bit_width(index / kFirst + 1) - 1);
        return {chunk, index - kFirst * ((std::size_t{1} << chunk) - 1)};
      }
      const std::size_t beyond = index - kGrowing;
      constexpr std::size_t kLast = kFirst << kDoublings;
      return {kDoublings + 1 + beyond / kLast, beyond % kLast};
    }
    void NewChunk();
    std::vector<T*> chunks_;
    std::size_t size_ = 0;
    T* next_ = nullptr;  // where the next element goes, in the last chunk
    T* chunk_end_ = nullptr;
  };

  // The strings of one or more lists: characters in blocks that never move,
  // each distinct head once, and for each string its head and its tail.
  // Lists that share it each hold a prefix of its entries; it only ever
  // grows at the end.
  struct Storage {
    struct Entry {
      const char16_t* tail;
      std::uint32_t tail_size;
      std::uint32_t head;  // index into heads; 0 is the empty head
    };
    // Characters, on pages of their own, given back with the storage.
    struct Block {
      char16_t* chars;
      std::size_t size;
    };
    Storage() { heads.push_back({}); }
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage();
    std::vector<Block> blocks;
    std::size_t block_used = 0;  // characters taken in the last block
    PagedArray<std::u16string_view> heads;
    PagedArray<Entry> entries;

    std::u16string_view Keep(std::u16string_view text);
    void Append(std::u16string_view head, std::u16string_view tail);
  };

  // Makes the storage this list's alone, holding its strings but the one at
  // `skip` (none when past the end).
  void Detach(std::size_t skip);
  // Where the string at `index` is kept in the storage.
  std::size_t Stored(std::size_t index) const {
    return index < gap_at_ ? index : index + gap_size_;
  }
  // How many of the storage's entries this list covers, its gap included.
  std::size_t Extent() const { return count_ + gap_size_; }

  std::shared_ptr<Storage> storage_;
  std::size_t count_ = 0;  // the strings of storage_ that this list holds
  // Entries of the storage skipped in the middle of the list: the ones
  // removed from gap_at_ on. Never at the list's end, where count_ says it.
  std::size_t gap_at_ = 0;
  std::size_t gap_size_ = 0;
};

}  // namespace rtl
