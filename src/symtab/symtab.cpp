// The symbol table: entries, scopes, descriptors and the indexes beside the
// stored trees.
//
// Every entry, name, descriptor and bounds record lives in PM and is read and
// written through explicit little-endian offsets. The stored tree of a scope
// (unbalanced, ordered by st_name_compare, equal names to the right) and its
// insertion chain are part of the object module and are written exactly as a
// plain descent from the root would write them. Walking that tree, however,
// costs one comparison per level, and names declared in sorted order turn it
// into a list. So each scope also keeps two in-memory indexes:
//   - a hash index from the case-folded name to the entry a descent would
//     find (the first one entered with that name), for lookups;
//   - an ordered index in the tree's own order, which finds a new entry's
//     parent: in a binary search tree a new key hangs under its in-order
//     predecessor (right link) or successor (left link), whichever link is
//     free, and exactly one of them is.
// The module scope's indexes are dropped and rebuilt with every module.
#include "symtab/symtab.h"

#include <array>
#include <cstring>
#include <string>

#include "lang/letters.h"
#include "pm/nodes.h"
#include "symtab/name_index.h"

namespace rzl {

namespace {

// pm_ptr pushes PM0034 (severity 4) itself; this is the status it stands for.
constexpr Status PM_PTR_STATUS = -4;

constexpr const char* MODULE_SYMBOL_NAME = "%module";

PmAddress magnitude(PmAddress a) { return a < 0 ? -a : a; }

// Names compare as lang_fold folds their characters.
unsigned char fold(unsigned char c) { return lang_fold(c); }

// ---- State --------------------------------------------------------------

struct Scope {
  PmAddress root = 0;
  std::int32_t base = 0;  // PM base in force when the scope was opened
  // The first entry of each name for lookups, and every stored name in tree
  // order; equal names in order of entry, as the tree keeps them (an equal
  // name goes right, i.e. after the earlier ones).
  NameIndex names;

  void clear(std::int32_t new_base) {
    root = 0;
    base = new_base;
    names.clear();
  }
};

// The answers to recent lookups, by the name as written. A module's
// statements use the same few names over and over; those lookups are
// answered from here. A slot holds one name and what st_lookup gave for it;
// all are forgotten whenever a scope changes (a new generation), since any
// added name may hide or answer one.
class LookupCache {
 public:
  static constexpr std::size_t MAX_NAME = 39;  // longer names are not kept

  // A name of at most MAX_NAME characters, zero after its end, compared
  // eight bytes at a time.
  struct Padded {
    alignas(8) std::array<char, MAX_NAME + 1> text{};
    std::uint64_t word(std::size_t k) const {
      std::uint64_t w = 0;
      std::memcpy(&w, text.data() + 8 * k, sizeof w);
      return w;
    }
  };
  static_assert(sizeof(Padded) % 8 == 0);

  // One remembered answer.
  struct Slot {
    std::uint32_t generation = 0;  // 0: never filled
    std::uint8_t length = 0;
    SymClass cls = SymClass::NONE;
    PmAddress entry = 0;
    Padded name;
  };

  void forget() {
    if (++generation_ == 0) {  // wrapped: no slot may look current
      for (Slot& slot : slots_) slot.generation = 0;
      generation_ = 1;
    }
  }

  // The slot that holds or would hold a name of this hash.
  Slot& slot_for(std::uint32_t hash) { return slots_[hash % slots_.size()]; }

  bool holds(const Slot& slot, const Padded& name, std::size_t length) const {
    if (slot.generation != generation_ || slot.length != length) return false;
    // The words that hold the name and its end; both are zero beyond it.
    for (std::size_t k = 0; k <= length / 8; ++k)
      if (slot.name.word(k) != name.word(k)) return false;
    return true;
  }

  void fill(Slot& slot, const Padded& name, std::size_t length, SymClass cls, PmAddress entry) {
    slot.generation = generation_;
    slot.length = static_cast<std::uint8_t>(length);
    slot.name = name;
    slot.cls = cls;
    slot.entry = entry;
  }

 private:
  std::uint32_t generation_ = 1;
  std::array<Slot, 4096> slots_{};
};

struct SymtabState {
  std::array<Scope, 2> scopes;
  LookupCache lookups;
  int level = ST_LEVEL_BUILTIN;
  PmAddress last = 0;  // end of the current scope's insertion chain
  std::array<std::int32_t, ST_BASE_STACK_DEPTH> saved_bases{};
  int saved_depth = 0;
};

SymtabState st;

// st_enter_base and st_leave_base, here where every access can inline them.
inline Status enter_base(PmAddress address) {
  if (st.saved_depth >= ST_BASE_STACK_DEPTH) return erpush("ST0094", "");
  st.saved_bases[st.saved_depth++] = pm_get_base();
  if (address < 0) return pm_set_base(st.scopes[ST_LEVEL_BUILTIN].base);
  return 0;
}

inline Status leave_base() {
  if (st.saved_depth == 0) return 0;  // unbalanced: nothing to restore
  return pm_set_base(st.saved_bases[--st.saved_depth]);
}

// Brackets an access through a signed address: enters the right base on
// construction, restores the saved one on every way out.
class BaseBracket {
 public:
  explicit BaseBracket(PmAddress address) : status_(enter_base(address)) {}
  ~BaseBracket() {
    if (status_ == 0) leave_base();
  }
  BaseBracket(const BaseBracket&) = delete;
  BaseBracket& operator=(const BaseBracket&) = delete;
  Status status() const { return status_; }

 private:
  Status status_;
};

// Reads (with the bracket already entered) the entry's stored name.
const char* stored_name(const std::uint8_t* entry) {
  const std::uint8_t* text = pm_ptr(magnitude(pm_get_i32(entry, SYM_NAME)));
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Sets link field `off` of `entry` to `value`.
// Runs `use` on the machine pointer to the record at signed address
// `address`, inside the bracket that address needs.
template <class Use>
Status with_record(PmAddress address, Use use) {
  BaseBracket bracket(address);
  if (bracket.status() != 0) return bracket.status();
  std::uint8_t* p = pm_ptr(magnitude(address));
  if (p == nullptr) return PM_PTR_STATUS;
  use(p);
  return 0;
}

Status write_link(PmAddress entry, int off, PmAddress value) {
  return with_record(entry, [&](std::uint8_t* p) { pm_put_i32(p, off, value); });
}

Status read_link(PmAddress entry, int off, PmAddress& value) {
  return with_record(entry, [&](const std::uint8_t* p) { value = pm_get_i32(p, off); });
}

// Plain descent from the root (lower left, anything else right); only used
// should the ordered index ever disagree with the stored tree.
Status descend_and_hang(std::string_view name, PmAddress entry) {
  const std::string own(name);  // compared as the stored names are: zero-terminated
  PmAddress node = st.scopes[st.level].root;
  for (;;) {
    SymClass cls = SymClass::NONE;
    const char* node_name = nullptr;
    if (Status s = st_get_entry(node, cls, node_name); s != 0) return s;
    const int off = st_name_compare(own.c_str(), node_name) < 0 ? SYM_LEFT : SYM_RIGHT;
    PmAddress child = 0;
    if (Status s = read_link(node, off, child); s != 0) return s;
    if (child == 0) return write_link(node, off, entry);
    node = child;
  }
}

// Hangs `entry` where a descent from the root would: at the free link between
// the name's in-order predecessor (the last name <= it) and successor (the
// first name > it). One of the two links is always free: if the predecessor
// has a right subtree, the successor is that subtree's leftmost entry.
Status hang_under_neighbour(const NameIndex::Place& place, std::string_view name, PmAddress entry) {
  const PmAddress pred = place.before;
  const PmAddress succ = place.after;
  if (pred != 0) {
    PmAddress right = 0;
    if (Status s = read_link(pred, SYM_RIGHT, right); s != 0) return s;
    if (right == 0) return write_link(pred, SYM_RIGHT, entry);
  }
  if (succ != 0) {
    PmAddress left = 0;
    if (Status s = read_link(succ, SYM_LEFT, left); s != 0) return s;
    if (left == 0) return write_link(succ, SYM_LEFT, entry);
  }
  return descend_and_hang(name, entry);  // only if the index disagreed with the tree
}

// Fills a fresh 36-byte entry: name link, class; everything else stays as
// pm_alloc hands it out, zero.
Status make_entry(std::string_view name, SymClass cls, bool negate_name, PmAddress& entry,
                  std::uint8_t*& p) {
  if (Status s = pm_alloc(SYM_ENTRY_SIZE, entry); s != 0) return s;
  PmAddress text = 0;
  if (Status s = pm_create_string(name, text); s != 0) return s;
  p = pm_ptr(entry);
  if (p == nullptr) return PM_PTR_STATUS;
  pm_put_i32(p, SYM_NAME, negate_name ? -text : text);
  p[SYM_CLASS] = static_cast<std::uint8_t>(cls);
  return 0;
}

// Duplicate check of st_new_var/const/label: `own_code` when the existing
// entry has class `own`, ST0062 otherwise; the context is the stored name.
Status check_duplicate(std::string_view name, SymClass own, const char* own_code) {
  const PmAddress existing = st_find_in_scope(name, st.level);
  if (existing == 0) return 0;
  SymClass cls = SymClass::NONE;
  const char* existing_name = "";
  if (Status s = st_get_entry(existing, cls, existing_name); s != 0) return s;
  return erpush(cls == own ? own_code : "ST0062", existing_name);
}

// Opens the bracket for `entry`, checks it is non-zero and of class `want`
// (or `also`, for routines: FUNC or PROC), and yields the machine pointer to
// its bytes.
struct EntryAccess {
  BaseBracket bracket;
  std::uint8_t* p = nullptr;
  Status status = 0;

  EntryAccess(PmAddress entry, SymClass want, const char* wrong_class_code,
              SymClass also = SymClass::NONE)
      : bracket(entry) {
    if (entry == 0) {
      status = erpush("ST0074", "");
      return;
    }
    if (bracket.status() != 0) {
      status = bracket.status();
      return;
    }
    p = pm_ptr(magnitude(entry));
    if (p == nullptr) {
      status = PM_PTR_STATUS;
      return;
    }
    const auto cls = static_cast<SymClass>(p[SYM_CLASS]);
    if (cls != want && (also == SymClass::NONE || cls != also)) {
      status = erpush(wrong_class_code, "");
      p = nullptr;
    }
  }
};

// Reading records without switching the base. A bracket only sets the base
// that a signed address is read against (the built-in scope's for a
// negative one, else the current one) and puts the old one back; a read of
// the record's own fields can use that base directly. The brackets' depth
// check stays: `nesting` is how many brackets the same access through
// brackets would open at once, and when they would not all fit, the access
// goes the bracketed way, which reports it.
bool brackets_fit(int nesting) { return st.saved_depth + nesting <= ST_BASE_STACK_DEPTH; }

// The base a bracket for `address` reads against, entered from `base`.
std::int32_t bracket_base(PmAddress address, std::int32_t base) {
  return address < 0 ? st.scopes[ST_LEVEL_BUILTIN].base : base;
}

// st_get_type's reading, against `base` as the current base.
Status get_type_from(std::int32_t base, PmAddress type, TypeDescriptor& descriptor) {
  const std::uint8_t* p = pm_ptr_from(bracket_base(type, base), magnitude(type));
  if (p == nullptr) return PM_PTR_STATUS;
  descriptor.size = pm_get_i32(p, TYPE_SIZE);
  descriptor.kind = static_cast<TypeKind>(p[TYPE_KIND]);
  descriptor.bounds = pm_get_i32(p, TYPE_BOUNDS);
  return 0;
}

// Size of a type as a signed 16-bit number; 0 for type 0.
Status type_size16(PmAddress type, std::int32_t& size) {
  size = 0;
  if (type == 0) return 0;
  TypeDescriptor d;
  if (Status s = st_get_type(type, d); s != 0) return s;
  size = static_cast<std::int16_t>(d.size);
  return 0;
}

bool is_value_type(std::uint8_t tag) { return tag >= VAL_INT && tag <= VAL_REF; }

// Shared descriptor and LIT node of a constant's value (tag already checked).
Status store_value(const Value& value, PmAddress& type, PmAddress& lit) {
  if (Status s = st_basic_type(value.tag, 0, type); s != 0) return s;
  return pm_create_lit(value, lit);
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and scopes

void st_begin_builtin_scope() {
  st.lookups.forget();
  st.level = ST_LEVEL_BUILTIN;
  st.scopes[ST_LEVEL_BUILTIN].clear(pm_get_base());
  st.scopes[ST_LEVEL_MODULE].clear(0);
  st.last = 0;
  st.saved_depth = 0;
}

Status st_open_module(PmAddress& module_symbol) {
  module_symbol = 0;
  st.lookups.forget();
  st.saved_depth = 0;
  st.level = ST_LEVEL_MODULE;
  Scope& scope = st.scopes[ST_LEVEL_MODULE];
  scope.clear(pm_get_base());
  st.last = 0;

  PmAddress entry = 0;
  std::uint8_t* p = nullptr;
  if (Status s = make_entry(MODULE_SYMBOL_NAME, SymClass::MOD, false, entry, p); s != 0) return s;
  // "%module" orders below every letter and digit, so every other name of
  // the module hangs to its right.
  scope.root = entry;
  st.last = entry;
  scope.names.add(NameKey(MODULE_SYMBOL_NAME), entry, static_cast<std::uint8_t>(SymClass::MOD));
  module_symbol = entry;
  return 0;
}

Status st_open_module_scope() {
  PmAddress root = 0;
  if (Status s = st_open_module(root); s != 0) return s;
  std::uint8_t* header = pm_ptr(0);
  if (header == nullptr) return PM_PTR_STATUS;
  pm_put_i32(header, MH_SYMBOLS, root);
  return 0;
}

Status st_adopt_module(PmAddress root) {
  st.lookups.forget();
  st.saved_depth = 0;
  st.level = ST_LEVEL_MODULE;
  Scope& scope = st.scopes[ST_LEVEL_MODULE];
  scope.clear(pm_get_base());
  scope.root = root;
  st.last = 0;
  for (PmAddress entry = root; entry != 0;) {
    SymClass cls = SymClass::NONE;
    const char* name = nullptr;
    if (Status s = st_get_entry(entry, cls, name); s != 0) return s;
    scope.names.add(NameKey(name), entry, static_cast<std::uint8_t>(cls));
    st.last = entry;
    if (Status s = read_link(entry, SYM_NEXT, entry); s != 0) return s;
  }
  return 0;
}

int st_current_level() { return st.level; }

PmAddress st_scope_root(int level) {
  if (level < ST_LEVEL_BUILTIN || level > ST_LEVEL_MODULE) return 0;
  return st.scopes[level].root;
}

// ---------------------------------------------------------------------------
// Names

std::int16_t st_name_compare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char ca = fold(static_cast<unsigned char>(*a));
    const unsigned char cb = fold(static_cast<unsigned char>(*b));
    if (ca != cb) {
      return static_cast<std::int16_t>(static_cast<std::int8_t>(ca) -
                                       static_cast<std::int8_t>(cb));
    }
    if (ca == '\0') return 0;
  }
}

namespace {

PmAddress find_in(const NameKey& key, int level) {
  if (level < ST_LEVEL_BUILTIN || level > ST_LEVEL_MODULE) return 0;
  return st.scopes[level].names.find(key).entry;
}

}  // namespace

PmAddress st_find_in_scope(std::string_view name, int level) {
  return find_in(NameKey(name), level);
}

Status st_lookup(std::string_view name, SymClass& cls, PmAddress& entry) {
  cls = SymClass::NONE;
  entry = 0;
  LookupCache& cache = st.lookups;
  // A hash of the name's characters as written and a padded copy, for a
  // name short enough to be kept.
  LookupCache::Padded padded;
  const std::size_t length = name.size();
  LookupCache::Slot* slot = nullptr;
  if (length <= LookupCache::MAX_NAME) {
    std::uint32_t hash = 0;
    for (std::size_t k = 0; k < length; ++k) {
      padded.text[k] = name[k];
      hash = (hash ^ static_cast<unsigned char>(name[k])) * 16777619u;
    }
    slot = &cache.slot_for(hash);
    if (cache.holds(*slot, padded, length)) {
      cls = slot->cls;
      entry = slot->entry;
      return 0;
    }
  }
  const NameKey key(name);  // once for every scope searched
  for (int level = st.level; level >= ST_LEVEL_BUILTIN; --level) {
    // The index holds each entry's class, which never changes once the
    // entry is made, so a lookup need not read the entry itself.
    const NameIndex::Found found = st.scopes[level].names.find(key);
    if (found.entry == 0) continue;
    cls = static_cast<SymClass>(found.tag);
    entry = found.entry;
    break;
  }
  if (slot != nullptr) cache.fill(*slot, padded, length, cls, entry);
  return 0;
}

Status st_get_entry(PmAddress entry, SymClass& cls, const char*& name) {
  if (entry == 0) return erpush("ST0074", "");
  return with_record(entry, [&](const std::uint8_t* p) {
    cls = static_cast<SymClass>(p[SYM_CLASS]);
    name = stored_name(p);  // inside the bracket: the name link is relative to it
  });
}

Status st_next_entry(PmAddress entry, SymClass& cls, const char*& name, PmAddress& next) {
  cls = SymClass::NONE;
  name = "";
  next = 0;
  PmAddress following = st.scopes[ST_LEVEL_MODULE].root;
  if (entry != 0) {
    if (Status s = read_link(entry, SYM_NEXT, following); s != 0) return s;
  }
  if (following == 0) return 0;
  if (Status s = st_get_entry(following, cls, name); s != 0) return s;
  next = following;
  return 0;
}

Status st_link_entry(PmAddress entry) {
  Scope& scope = st.scopes[st.level];
  SymClass cls = SymClass::NONE;
  const char* name = nullptr;
  if (Status s = st_get_entry(entry, cls, name); s != 0) return s;

  st.lookups.forget();
  const NameKey key(name);
  const NameIndex::Place place = scope.names.locate(key);
  if (scope.root == 0) {
    scope.root = entry;
  } else {
    if (Status s = hang_under_neighbour(place, name, entry); s != 0) return s;
    if (Status s = write_link(st.last, SYM_NEXT, entry); s != 0) return s;
  }
  st.last = entry;
  scope.names.add(key, entry, static_cast<std::uint8_t>(cls), place);
  return 0;
}

Status st_enter_base(PmAddress address) { return enter_base(address); }

Status st_leave_base() { return leave_base(); }

// ---------------------------------------------------------------------------
// Types

Status st_basic_type(std::int32_t kind, std::int32_t length, PmAddress& type) {
  switch (static_cast<TypeKind>(kind)) {
    case TypeKind::INT: type = st_type_int; return 0;
    case TypeKind::FLOAT: type = st_type_float; return 0;
    case TypeKind::VECTOR: type = st_type_vector; return 0;
    case TypeKind::REF: type = st_type_ref; return 0;
    case TypeKind::FILE: type = st_type_file; return 0;
    case TypeKind::BOOL: type = st_type_bool; return 0;
    case TypeKind::ARR: return erpush("ST0034", "");
    case TypeKind::STRING: break;
    default: return erpush("ST0044", "");
  }
  if (length == 0) {
    type = st_type_string;
    return 0;
  }
  PmAddress descriptor = 0;
  if (Status s = pm_alloc(TYPE_DESCRIPTOR_SIZE, descriptor); s != 0) return s;
  std::uint8_t* p = pm_ptr(descriptor);
  if (p == nullptr) return PM_PTR_STATUS;
  pm_put_i32(p, TYPE_SIZE, length + 1);
  p[TYPE_KIND] = static_cast<std::uint8_t>(TypeKind::STRING);
  type = descriptor;
  return 0;
}

Status st_array_type(std::int16_t high, std::int16_t low, PmAddress element, PmAddress& type) {
  std::int32_t element_size = 0;
  if (Status s = type_size16(element, element_size); s != 0) return s;

  PmAddress bounds = 0;
  if (Status s = pm_alloc(ARRAY_BOUNDS_SIZE, bounds); s != 0) return s;
  std::uint8_t* b = pm_ptr(bounds);
  if (b == nullptr) return PM_PTR_STATUS;
  pm_put_i16(b, BOUNDS_LOW, low);
  pm_put_i16(b, BOUNDS_HIGH, high);
  pm_put_i32(b, BOUNDS_ELEMENT, element);

  PmAddress descriptor = 0;
  if (Status s = pm_alloc(TYPE_DESCRIPTOR_SIZE, descriptor); s != 0) return s;
  std::uint8_t* p = pm_ptr(descriptor);
  if (p == nullptr) return PM_PTR_STATUS;
  pm_put_i32(p, TYPE_SIZE, (high - low + 1) * element_size);  // negative when open
  p[TYPE_KIND] = static_cast<std::uint8_t>(TypeKind::ARR);
  // Built-in bounds are referred to from everywhere by negative address.
  pm_put_i32(p, TYPE_BOUNDS, st.level == ST_LEVEL_BUILTIN ? -bounds : bounds);
  type = descriptor;
  return 0;
}

Status st_get_type(PmAddress type, TypeDescriptor& descriptor) {
  if (type == 0) return erpush("ST0074", "");
  if (brackets_fit(1)) return get_type_from(pm_get_base(), type, descriptor);
  return with_record(type, [&](const std::uint8_t* p) {
    descriptor.size = pm_get_i32(p, TYPE_SIZE);
    descriptor.kind = static_cast<TypeKind>(p[TYPE_KIND]);
    descriptor.bounds = pm_get_i32(p, TYPE_BOUNDS);
  });
}

Status st_get_bounds(PmAddress bounds, ArrayBounds& record) {
  if (bounds == 0) return erpush("ST0074", "");
  return with_record(bounds, [&](const std::uint8_t* p) {
    record.low = pm_get_i16(p, BOUNDS_LOW);
    record.high = pm_get_i16(p, BOUNDS_HIGH);
    record.element = pm_get_i32(p, BOUNDS_ELEMENT);
  });
}

// ---------------------------------------------------------------------------
// Variables

Status st_new_var(std::string_view name, PmAddress type, VarKind var_kind, std::int32_t address,
                  PmAddress default_value, PmAddress& entry) {
  entry = 0;
  if (Status s = check_duplicate(name, SymClass::VAR, "ST0052"); s != 0) return s;
  PmAddress e = 0;
  std::uint8_t* p = nullptr;
  if (Status s = make_entry(name, SymClass::VAR, false, e, p); s != 0) return s;
  pm_put_i32(p, SYM_VAR_TYPE, type);
  pm_put_i32(p, SYM_VAR_ADDRESS, address);
  p[SYM_VAR_KIND] = static_cast<std::uint8_t>(var_kind);
  pm_put_i32(p, SYM_VAR_DEFAULT, default_value);
  if (var_kind == VarKind::PREDEFINED) e = -e;  // lives in the built-in scope
  if (Status s = st_link_entry(e); s != 0) return s;
  entry = e;
  return 0;
}

Status st_get_var(PmAddress entry, VarInfo& info) {
  // The type is read inside the entry's bracket: two brackets at once.
  if (entry != 0 && brackets_fit(2)) {
    const std::int32_t base = bracket_base(entry, pm_get_base());
    const std::uint8_t* p = pm_ptr_from(base, magnitude(entry));
    if (p == nullptr) return PM_PTR_STATUS;
    if (static_cast<SymClass>(p[SYM_CLASS]) != SymClass::VAR) return erpush("ST0084", "");
    info.type = pm_get_i32(p, SYM_VAR_TYPE);
    info.address = pm_get_i32(p, SYM_VAR_ADDRESS);
    info.var_kind = static_cast<VarKind>(p[SYM_VAR_KIND]);
    info.default_value = pm_get_i32(p, SYM_VAR_DEFAULT);
    info.type_size = 0;
    if (info.type == 0) return 0;
    TypeDescriptor d;
    if (Status s = get_type_from(base, info.type, d); s != 0) return s;
    info.type_size = static_cast<std::int16_t>(d.size);
    return 0;
  }
  EntryAccess access(entry, SymClass::VAR, "ST0084");
  if (access.status != 0) return access.status;
  info.type = pm_get_i32(access.p, SYM_VAR_TYPE);
  info.address = pm_get_i32(access.p, SYM_VAR_ADDRESS);
  info.var_kind = static_cast<VarKind>(access.p[SYM_VAR_KIND]);
  info.default_value = pm_get_i32(access.p, SYM_VAR_DEFAULT);
  return type_size16(info.type, info.type_size);
}

Status st_get_var_type(PmAddress entry, PmAddress& type) {
  if (entry != 0 && brackets_fit(1)) {
    const std::uint8_t* p = pm_ptr_from(bracket_base(entry, pm_get_base()), magnitude(entry));
    if (p == nullptr) return PM_PTR_STATUS;
    if (static_cast<SymClass>(p[SYM_CLASS]) != SymClass::VAR) return erpush("ST0084", "");
    type = pm_get_i32(p, SYM_VAR_TYPE);
    return 0;
  }
  EntryAccess access(entry, SymClass::VAR, "ST0084");
  if (access.status != 0) return access.status;
  type = pm_get_i32(access.p, SYM_VAR_TYPE);
  return 0;
}

Status st_set_var(PmAddress entry, const VarInfo& info) {
  EntryAccess access(entry, SymClass::VAR, "ST0084");
  if (access.status != 0) return access.status;
  pm_put_i32(access.p, SYM_VAR_TYPE, info.type);
  pm_put_i32(access.p, SYM_VAR_ADDRESS, info.address);
  access.p[SYM_VAR_KIND] = static_cast<std::uint8_t>(info.var_kind);
  pm_put_i32(access.p, SYM_VAR_DEFAULT, info.default_value);
  return 0;
}

// ---------------------------------------------------------------------------
// Constants

Status st_new_const(std::string_view name, const Value* value, PmAddress& entry) {
  entry = 0;
  if (Status s = check_duplicate(name, SymClass::CONST, "ST0122"); s != 0) return s;
  if (value != nullptr && !is_value_type(value->tag)) return erpush("ST0114", "");
  PmAddress e = 0;
  std::uint8_t* p = nullptr;
  if (Status s = make_entry(name, SymClass::CONST, false, e, p); s != 0) return s;
  PmAddress type = 0;
  PmAddress lit = 0;
  if (value != nullptr) {
    if (Status s = store_value(*value, type, lit); s != 0) return s;
  }
  pm_put_i32(p, SYM_CONST_TYPE, type);
  pm_put_i32(p, SYM_CONST_VALUE, lit);
  if (Status s = st_link_entry(e); s != 0) return s;
  entry = e;
  return 0;
}

Status st_get_const(PmAddress entry, ConstInfo& info) {
  PmAddress lit = 0;
  {
    EntryAccess access(entry, SymClass::CONST, "ST0154");
    if (access.status != 0) return access.status;
    info.type = pm_get_i32(access.p, SYM_CONST_TYPE);
    lit = pm_get_i32(access.p, SYM_CONST_VALUE);
  }
  info.literal = lit;
  return type_size16(info.type, info.type_size);
}

Status st_get_const_type(PmAddress entry, PmAddress& type) {
  EntryAccess access(entry, SymClass::CONST, "ST0154");
  if (access.status != 0) return access.status;
  type = pm_get_i32(access.p, SYM_CONST_TYPE);
  return 0;
}

Status st_set_const(PmAddress entry, const Value& value) {
  {
    EntryAccess access(entry, SymClass::CONST, "ST0154");
    if (access.status != 0) return access.status;
  }
  if (!is_value_type(value.tag)) return erpush("ST0114", "");
  PmAddress type = 0;
  PmAddress lit = 0;
  if (Status s = store_value(value, type, lit); s != 0) return s;
  EntryAccess access(entry, SymClass::CONST, "ST0154");
  if (access.status != 0) return access.status;
  pm_put_i32(access.p, SYM_CONST_TYPE, type);
  pm_put_i32(access.p, SYM_CONST_VALUE, lit);
  return 0;
}

// ---------------------------------------------------------------------------
// Labels

Status st_new_label(std::string_view name, PmAddress& entry) {
  entry = 0;
  if (Status s = check_duplicate(name, SymClass::LABEL, "ST0132"); s != 0) return s;
  PmAddress e = 0;
  std::uint8_t* p = nullptr;
  if (Status s = make_entry(name, SymClass::LABEL, false, e, p); s != 0) return s;
  if (Status s = st_link_entry(e); s != 0) return s;
  entry = e;
  return 0;
}

Status st_get_label(PmAddress entry, LabelInfo& info) {
  EntryAccess access(entry, SymClass::LABEL, "ST0144");
  if (access.status != 0) return access.status;
  info.statement_list = pm_get_i32(access.p, SYM_LABEL_LIST);
  info.statement_cell = pm_get_i32(access.p, SYM_LABEL_CELL);
  info.defined = pm_get_i32(access.p, SYM_LABEL_DEFINED);
  info.referenced = pm_get_i32(access.p, SYM_LABEL_REFERENCED);
  return 0;
}

Status st_set_label(PmAddress entry, const LabelInfo& info) {
  EntryAccess access(entry, SymClass::LABEL, "ST0144");
  if (access.status != 0) return access.status;
  pm_put_i32(access.p, SYM_LABEL_LIST, info.statement_list);
  pm_put_i32(access.p, SYM_LABEL_CELL, info.statement_cell);
  pm_put_i32(access.p, SYM_LABEL_DEFINED, info.defined);
  pm_put_i32(access.p, SYM_LABEL_REFERENCED, info.referenced);
  return 0;
}

// ---------------------------------------------------------------------------
// Routines

Status st_new_routine(const char* name, SymClass cls, std::int32_t flags,
                      std::uint8_t routine_class, std::int16_t number) {
  PmAddress e = 0;
  std::uint8_t* p = nullptr;
  if (Status s = make_entry(name, cls, true, e, p); s != 0) return s;
  pm_put_i16(p, SYM_ROUTINE_NUMBER, number);
  pm_put_i32(p, SYM_ROUTINE_FLAGS, flags);
  p[SYM_ROUTINE_CLASS] = routine_class;
  return st_link_entry(-e);
}

Status st_get_routine(PmAddress entry, RoutineInfo& info) {
  if (entry != 0 && brackets_fit(1)) {
    const std::uint8_t* p = pm_ptr_from(bracket_base(entry, pm_get_base()), magnitude(entry));
    if (p == nullptr) return PM_PTR_STATUS;
    const auto cls = static_cast<SymClass>(p[SYM_CLASS]);
    if (cls != SymClass::FUNC && cls != SymClass::PROC) return erpush("ST0104", "");
    info.number = pm_get_i16(p, SYM_ROUTINE_NUMBER);
    info.flags = pm_get_i32(p, SYM_ROUTINE_FLAGS);
    info.routine_class = p[SYM_ROUTINE_CLASS];
    return 0;
  }
  EntryAccess access(entry, SymClass::FUNC, "ST0104", SymClass::PROC);
  if (access.status != 0) return access.status;
  info.number = pm_get_i16(access.p, SYM_ROUTINE_NUMBER);
  info.flags = pm_get_i32(access.p, SYM_ROUTINE_FLAGS);
  info.routine_class = access.p[SYM_ROUTINE_CLASS];
  return 0;
}

std::string st_type_text(PmAddress type) {
  if (type == 0) return "UNDEF";
  std::string dims;
  TypeDescriptor d;
  // Array dimensions, outermost first, down to the element type. A sound
  // module's element chains end (the checker saw to it).
  for (;;) {
    if (st_get_type(type, d) != 0) return "?";
    if (d.kind != TypeKind::ARR) break;
    ArrayBounds b;
    if (st_get_bounds(d.bounds, b) != 0) return "?";
    dims += (dims.empty() ? "" : ",") + std::to_string(b.low) + ":" + std::to_string(b.high);
    type = b.element;
  }
  std::string base;
  switch (d.kind) {
    case TypeKind::INT: base = "INT"; break;
    case TypeKind::FLOAT: base = "FLOAT"; break;
    case TypeKind::STRING: base = "STRING"; break;
    case TypeKind::VECTOR: base = "VECTOR"; break;
    case TypeKind::REF: base = "REF"; break;
    case TypeKind::FILE: base = "FILE"; break;
    case TypeKind::BOOL: base = "BOOL"; break;
    default: base = "?";
  }
  if (!dims.empty()) base += "(" + dims + ")";
  if (d.kind == TypeKind::STRING && d.size > 0) base += "*" + std::to_string(d.size - 1);
  return base;
}

}  // namespace rzl
