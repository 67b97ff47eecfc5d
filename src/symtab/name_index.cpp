// The in-memory indexes of a scope: a hash table and an ordered set over
// sort keys kept in one growing byte store.
#include "symtab/name_index.h"

#include "lang/letters.h"

#include <memory>

namespace rzl {

namespace {

constexpr std::uint8_t KEY_END = 0x80;
constexpr std::uint32_t FIRST_SLOTS = 64;  // a power of two

// Each character as lang_fold folds it, then with the top bit flipped,
// which turns the signed order of characters into unsigned order.
constexpr auto KEY_BYTE = [] {
  std::array<std::uint8_t, 256> key{};
  for (int c = 0; c < 256; ++c) {
    key[c] = static_cast<std::uint8_t>(lang_fold(static_cast<std::uint8_t>(c)) ^ 0x80);
  }
  return key;
}();

// FNV-1a.
constexpr std::uint32_t FNV_OFFSET = 2166136261u;
constexpr std::uint32_t FNV_PRIME = 16777619u;

// Byte-wise equality of two keys of one length; keys are a few bytes long,
// too short for a library call to pay.
bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n) {
  for (std::uint32_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

}  // namespace

NameKey::NameKey(std::string_view name) {
  const std::size_t length = name.size();
  std::uint8_t* out = short_.data();
  if (length + 1 > short_.size()) {  // longer than any identifier
    long_ = std::make_unique<std::uint8_t[]>(length + 1);
    out = long_.get();
  }
  std::uint32_t hash = FNV_OFFSET;
  for (std::size_t k = 0; k < length; ++k) {
    const std::uint8_t b = KEY_BYTE[static_cast<unsigned char>(name[k])];
    out[k] = b;
    hash = (hash ^ b) * FNV_PRIME;
  }
  out[length] = KEY_END;
  data_ = out;
  size_ = static_cast<std::uint32_t>(length + 1);
  hash_ = (hash ^ KEY_END) * FNV_PRIME;
}

NameIndex::NameIndex() : slots_(FIRST_SLOTS), ordered_(Less{&keys_}) {}

void NameIndex::clear() {
  keys_.clear();
  held_.clear();
  slots_.assign(FIRST_SLOTS, Slot{});
  slots_.shrink_to_fit();
  ordered_.clear();
}

// The name a slot stands for, when it is the key's; nullptr otherwise.
const NameIndex::Held* NameIndex::held_by(const Slot& slot, const NameKey& key) const {
  if (slot.hash != key.hash()) return nullptr;
  const Held& held = held_[slot.held - 1];
  if (held.key_size != key.size() || !same_bytes(keys_.data() + held.key_at, key.data(), key.size()))
    return nullptr;
  return &held;
}

NameIndex::Found NameIndex::find(const NameKey& key) const {
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size()) - 1;
  for (std::uint32_t at = key.hash() & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.held == 0) return {};
    if (const Held* held = held_by(slot, key)) return {held->entry, held->tag};
  }
}

NameIndex::Place NameIndex::locate(const NameKey& key) const {
  Place place;
  place.at = ordered_.upper_bound(Probe{key.data(), key.size()});
  place.after = place.at != ordered_.end() ? place.at->entry : 0;
  place.before = place.at != ordered_.begin() ? std::prev(place.at)->entry : 0;
  return place;
}

void NameIndex::add(const NameKey& key, PmAddress entry, std::uint8_t tag, const Place& place) {
  const auto key_at = static_cast<std::uint32_t>(keys_.size());
  keys_.insert(keys_.end(), key.data(), key.data() + key.size());
  // Right before the first greater name, so after the equal ones held.
  ordered_.emplace_hint(place.at, Ordered{key_at, key.size(), entry});

  if (2 * (held_.size() + 1) > slots_.size()) grow();
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size()) - 1;
  for (std::uint32_t at = key.hash() & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.held == 0) {
      held_.push_back(Held{key_at, key.size(), entry, tag});
      slot = Slot{key.hash(), static_cast<std::uint32_t>(held_.size())};
      return;
    }
    if (held_by(slot, key) != nullptr) return;  // lookups find the first of equal names
  }
}

void NameIndex::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size()) - 1;
  for (const Slot& slot : old) {
    if (slot.held == 0) continue;
    std::uint32_t at = slot.hash & mask;
    while (slots_[at].held != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

bool NameIndex::Less::less(Probe a, Probe b) {
  // Keys never hold the end byte inside, so they differ within the shorter.
  // Compared in place: keys are a few bytes long and differ early, too
  // short for a library call to pay (the same order as memcmp's).
  const std::uint32_t n = a.size < b.size ? a.size : b.size;
  for (std::uint32_t k = 0; k < n; ++k)
    if (a.data[k] != b.data[k]) return a.data[k] < b.data[k];
  return false;
}


}  // namespace rzl
