// The in-memory indexes of one scope, kept beside its stored name tree.
//
// Names are held as sort keys: every character case-folded as
// st_name_compare folds it, then flipped in its top bit, and ended by the
// byte 0x80. Comparing two keys byte by byte as unsigned numbers then gives
// exactly the sign st_name_compare gives (which compares folded characters
// as signed 8-bit numbers, the end of a name counting as 0), so the ordered
// index agrees with the stored tree, and both indexes compare with memcmp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pm/pm.h"

namespace rzl {

// The sort key of one name, made once and used for every scope searched.
class NameKey {
 public:
  explicit NameKey(std::string_view name);
  const std::uint8_t* data() const { return data_; }
  std::uint32_t size() const { return size_; }  // including the end byte
  std::uint32_t hash() const { return hash_; }

  NameKey(const NameKey&) = delete;
  NameKey& operator=(const NameKey&) = delete;

 private:
  std::array<std::uint8_t, 64> short_;  // identifiers fit here (not cleared: only what is written is read)
  std::unique_ptr<std::uint8_t[]> long_;  // any longer name
  const std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t hash_ = 0;
};

class NameIndex {
 public:
  NameIndex();
  // The ordered index refers to keys_ through its comparator: never moved.
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  // Forgets every name; the tables shrink back to their first size, so
  // clearing costs no more than the names that were held.
  void clear();

  // The entry first added under this name and the tag it was added with;
  // entry 0 when the name is not held.
  struct Found {
    PmAddress entry = 0;
    std::uint8_t tag = 0;
  };
  Found find(const NameKey& key) const;

  // Where a name goes in tree order: the entries whose names come right
  // before it (the last name <= key) and right after it (the first name >
  // key), 0 where there is none. Valid until the next add or clear.
  struct Place;
  Place locate(const NameKey& key) const;

  // Adds a name at the place locate gave for it, with a small tag that find
  // hands back; equal names are kept in order of addition.
  void add(const NameKey& key, PmAddress entry, std::uint8_t tag, const Place& place);
  void add(const NameKey& key, PmAddress entry, std::uint8_t tag) {
    add(key, entry, tag, locate(key));
  }

 private:
  // Each name held, with the first entry added under it, in order of
  // addition.
  struct Held {
    std::uint32_t key_at = 0;  // offset of the key in keys_
    std::uint32_t key_size = 0;
    PmAddress entry = 0;
    std::uint8_t tag = 0;
  };
  // The hash table: small slots (a name's hash and its place in held_), so
  // that probing and growing touch little memory.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t held = 0;  // index in held_ + 1; 0: free slot
  };
  // A key in the ordered index: a view of keys_ (by offset, as keys_ grows).
  struct Ordered {
    std::uint32_t key_at;
    std::uint32_t key_size;
    PmAddress entry;
  };
  struct Probe {
    const std::uint8_t* data;
    std::uint32_t size;
  };
  struct Less {
    using is_transparent = void;
    const std::vector<std::uint8_t>* keys;
    Probe view(const Ordered& o) const { return {keys->data() + o.key_at, o.key_size}; }
    static bool less(Probe a, Probe b);
    bool operator()(const Ordered& a, const Ordered& b) const { return less(view(a), view(b)); }
    bool operator()(const Ordered& a, Probe b) const { return less(view(a), b); }
    bool operator()(Probe a, const Ordered& b) const { return less(a, view(b)); }
  };

  const Held* held_by(const Slot& slot, const NameKey& key) const;
  void grow();

  std::vector<std::uint8_t> keys_;  // every key added, one after another
  std::vector<Held> held_;
  std::vector<Slot> slots_;  // open addressing, a power of two long
  std::multiset<Ordered, Less> ordered_;

 public:
  struct Place {
    PmAddress before = 0;
    PmAddress after = 0;
    std::multiset<Ordered, Less>::const_iterator at;  // the first name > key
  };
};

}  // namespace rzl
