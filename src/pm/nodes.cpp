// Tree nodes: constructors and accessors over the layouts of nodes.h.
#include "pm/nodes.h"

#include <algorithm>
#include <cstring>


namespace rzl {

namespace {

// Allocates a node and writes its kind and sub-kind bytes. `out` is only
// set when the allocation succeeded.
inline Status new_node(std::int32_t size, NodeKind kind, std::uint8_t subkind,
                       PmAddress& out, std::uint8_t*& node) {
  PmAddress addr = 0;
  std::uint8_t* block = nullptr;
  // On a refused allocation neither out nor node is touched, so the caller's earlier values
  // survive.
  if (Status st = pm_alloc_at(size, addr, block); st != 0) return st;
  node = block;
  pm_put_u8(node, NODE_KIND, static_cast<std::uint8_t>(kind));
  pm_put_u8(node, NODE_SUBKIND, subkind);
  // The caller gets the block twice: out is the address to store in other nodes, node the direct
  // pointer for filling in the remaining fields, which are not written here.
  out = addr;
  return 0;
}

// A statement node whose 32-bit fields, in order from offset 4, are `fields`.
Status new_stat(StatKind kind, std::initializer_list<std::int32_t> fields,
                PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_node(STAT_SIZE, NodeKind::STAT, static_cast<std::uint8_t>(kind), out, node);
      st != 0)
    return st;
  // Position in the list decides the offset: the five fields of a FOR statement land at 4, 8, 12,
  // 16 and 20. Reordering a caller's list therefore changes the stored layout, and the list must
  // fit within STAT_SIZE. Fields past the end of a shorter list are not written here.
  int offset = 4;
  for (std::int32_t f : fields) {
    pm_put_i32(node, offset, f);
    offset += 4;
  }
  return 0;
}

Status new_expr(ExprKind kind, std::uint8_t*& node, PmAddress& out) {
  return new_node(EXPR_SIZE, NodeKind::EXPR, static_cast<std::uint8_t>(kind), out, node);
}

// A LIT node for a value of type `tag`; `out` is set only once it is made.
// Inline: every literal of a module comes here.
[[gnu::always_inline]] inline Status new_lit(std::uint8_t tag, std::uint8_t*& node, PmAddress& out) {
  PmAddress addr = 0;
  if (Status st = new_expr(ExprKind::LIT, node, addr); st != 0) return st;
  out = addr;
  pm_put_u8(node, LIT_TYPE, tag);
  return 0;
}

// A text block of `length` characters and a NUL.
Status create_text(const char* text, std::size_t length, PmAddress& out) {
  PmAddress addr = 0;
  // The extra byte is for the NUL, so a text of 5 characters asks for 6 bytes and an empty one for
  // 1. The source itself needs no NUL, because only length characters are read from it.
  if (Status st = pm_alloc(static_cast<std::int32_t>(length + 1), addr); st != 0) return st;
  std::uint8_t* block = pm_ptr(addr);
  std::memcpy(block, text, length);
  block[length] = 0;
  out = addr;
  return 0;
}

// Copies a NUL-terminated text of at most `max` bytes (NUL included) from
// `from` to `to`; the bytes after the NUL are left as they are.
void copy_text(std::uint8_t* to, const std::uint8_t* from, int max) {
  // When the first max bytes hold no NUL, exactly max bytes are copied and the result is
  // unterminated. Callers that need an end mark provide it themselves, by a zeroed target or a NUL
  // written afterwards.
  for (int k = 0; k < max; ++k) {
    to[k] = from[k];
    if (from[k] == 0) return;
  }
}

// The SystemData copy: header offset 36 + n holds record offset n, but
// byte 7 is skipped and each text only goes up to its NUL.
void put_system_data(std::uint8_t* header, const SystemData& data) {
  // The record is encoded whole into a zeroed buffer first, then moved piece by piece, so that
  // header bytes the copy must not touch keep their contents.
  std::array<std::uint8_t, SY_RECORD_SIZE> rec{};
  sy_encode_system_data(data, rec.data());
  std::uint8_t* sys = header + MH_SYSTEM;
  std::memcpy(sys, rec.data(), MH_SYS_HEAD_SIZE);  // reserved, version, revision, level
  std::memcpy(sys + MH_SYS_WORDS, rec.data() + MH_SYS_WORDS, MH_SYS_WORDS_SIZE);
  copy_text(sys + SY_AT_PLATFORM, rec.data() + SY_AT_PLATFORM, SY_PLATFORM_SIZE);
  std::memcpy(sys + SY_AT_RESERVED2, rec.data() + SY_AT_RESERVED2, 2);
  copy_text(sys + SY_AT_MAJOR, rec.data() + SY_AT_MAJOR, SY_VERSION_TEXT_SIZE);
  copy_text(sys + SY_AT_MINOR, rec.data() + SY_AT_MINOR, SY_VERSION_TEXT_SIZE);
  std::memcpy(sys + SY_AT_RESERVED3, rec.data() + SY_AT_RESERVED3, 4);
}

// Mirrors put_system_data piece by piece. The record starts zeroed, so byte 7 and whatever follows
// a text's NUL reach the decoder as zero rather than as leftovers from the header; a change to the
// pieces in one function has to be made in the other.
void get_system_data(const std::uint8_t* header, SystemData& data) {
  std::array<std::uint8_t, SY_RECORD_SIZE> rec{};
  const std::uint8_t* sys = header + MH_SYSTEM;
  std::memcpy(rec.data(), sys, MH_SYS_HEAD_SIZE);
  std::memcpy(rec.data() + MH_SYS_WORDS, sys + MH_SYS_WORDS, MH_SYS_WORDS_SIZE);
  copy_text(rec.data() + SY_AT_PLATFORM, sys + SY_AT_PLATFORM, SY_PLATFORM_SIZE);
  std::memcpy(rec.data() + SY_AT_RESERVED2, sys + SY_AT_RESERVED2, 2);
  copy_text(rec.data() + SY_AT_MAJOR, sys + SY_AT_MAJOR, SY_VERSION_TEXT_SIZE);
  copy_text(rec.data() + SY_AT_MINOR, sys + SY_AT_MINOR, SY_VERSION_TEXT_SIZE);
  std::memcpy(rec.data() + SY_AT_RESERVED3, sys + SY_AT_RESERVED3, 4);
  sy_decode_system_data(rec.data(), data);
}

// Keeps the header's highest id at the largest PART/GEO statement number.
// Only that field is read and written: every geometry statement comes here.
Status raise_highest_id(std::uint32_t number) {
  // Address 0 is the module header, because pm_create_module moves base onto it.
  std::uint8_t* header = pm_ptr(0);
  if (header == nullptr) return erpush("PM0014", "");
  // The common case ends here: with 7 stored, statements 3 and 7 change nothing, while 9 goes on
  // to the checks and is stored.
  if (pm_get_u32(header, MH_HIGHEST_ID) >= number) return 0;
  // As for any change of the header: only one built completely.
  if (pm_get_top() - pm_get_module_base() < MODULE_HEADER_SIZE + MODULE_NAME_BLOCK_SIZE) {
    return erpush("PM0014", "");
  }
  // pm_create_module writes this link only once the name block is allocated, so a link that is not
  // positive or does not resolve means there is no finished header to change.
  const PmAddress name_link = pm_get_i32(header, MH_NAME);
  if (name_link <= 0 || pm_ptr(name_link) == nullptr) return erpush("PM0014", "");
  pm_put_u32(header, MH_HIGHEST_ID, number);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module

Status pm_create_module(const char* name, ModuleInfo& info, PmAddress& out) {
  // A null name counts as an empty one. info works both ways: its name is replaced by the one
  // given here, while its other fields are written to the header as they stand, so the caller
  // fills them in before the call.
  if (name == nullptr) name = "";
  pm_reset_module();
  const std::int32_t old_base = pm_get_base();
  // With base at 0 the allocation yields an absolute address, which is what pm_set_base and
  // pm_set_module_base are given below. The old base is put back only if the header itself is
  // refused.
  pm_set_base(0);
  PmAddress header_addr = 0;
  if (Status st = pm_alloc(MODULE_HEADER_SIZE, header_addr); st != 0) {
    pm_set_base(old_base);
    return st;
  }
  out = header_addr;  // absolute, since base is 0
  // From here on addresses count from the header, so the name block's link below is relative to
  // it. Allocating the name block before this step would store an absolute address in MH_NAME. A
  // later failure leaves base moved and out set.
  if (Status st = pm_set_base(header_addr); st != 0) return st;
  if (Status st = pm_set_module_base(header_addr); st != 0) return st;

  PmAddress name_block = 0;
  if (Status st = pm_alloc(MODULE_NAME_BLOCK_SIZE, name_block); st != 0) return st;
  std::uint8_t* header = pm_ptr(0);
  pm_put_u8(header, NODE_KIND, static_cast<std::uint8_t>(NodeKind::MODULE));
  pm_put_i32(header, MH_NAME, name_block);

  // The name may be built from any number of pieces; only what fits the
  // 32-byte block (and the record) is kept.
  info.name.fill(0);
  // A longer name is cut without an error, and the zero fill above supplies the NUL after a
  // shorter one.
  const std::size_t length = std::min<std::size_t>(std::strlen(name), MODULE_NAME_MAX);
  std::memcpy(info.name.data(), name, length);
  return pm_put_module_info(info);
}

// Writes the whole of info into the current module's header and name block. All checks come before
// the first write, so a refusal with PM0014 leaves the header as it was.
Status pm_put_module_info(const ModuleInfo& info) {
  // Only a header that was built completely (with its name block) may be
  // filled in; after a refused allocation base may point at the very end
  // of PM-A, where 104 bytes do not fit.
  if (pm_get_top() - pm_get_module_base() < MODULE_HEADER_SIZE + MODULE_NAME_BLOCK_SIZE) {
    return erpush("PM0014", "");
  }
  std::uint8_t* header = pm_ptr(0);
  if (header == nullptr) return erpush("PM0014", "");
  const PmAddress name_link = pm_get_i32(header, MH_NAME);
  std::uint8_t* name_block = name_link > 0 ? pm_ptr(name_link) : nullptr;
  if (name_block == nullptr) return erpush("PM0014", "");
  copy_text(name_block, reinterpret_cast<const std::uint8_t*>(info.name.data()),
            MODULE_NAME_BLOCK_SIZE);
  // copy_text may have filled the block without meeting a NUL; this costs such a name its last
  // byte, leaving 31 characters of the 32-byte block.
  name_block[MODULE_NAME_BLOCK_SIZE - 1] = 0;  // the block always ends in a NUL
  pm_put_u8(header, MH_TYPE, info.type);
  pm_put_u8(header, MH_ATTRIBUTE, info.attribute);
  pm_put_i32(header, MH_PARAMS, info.params);
  pm_put_i32(header, MH_BODY, info.body);
  pm_put_u32(header, MH_HIGHEST_ID, info.highest_id);
  pm_put_i32(header, MH_DATA_SIZE, info.data_size);
  put_system_data(header, info.system_data);
  return 0;
}

// The reverse of pm_put_module_info. It reports no errors of its own, so base must already be at a
// header built completely, with its name block linked.
Status pm_get_module_info(ModuleInfo& info) {
  const std::uint8_t* header = pm_ptr(0);
  const std::uint8_t* name_block = pm_ptr(pm_get_i32(header, MH_NAME));
  info.name.fill(0);
  // One byte less than the block is taken, so the zero fill leaves a NUL behind even a name that
  // uses all the bytes read.
  copy_text(reinterpret_cast<std::uint8_t*>(info.name.data()), name_block,
            MODULE_NAME_BLOCK_SIZE - 1);
  info.type = pm_get_u8(header, MH_TYPE);
  info.attribute = pm_get_u8(header, MH_ATTRIBUTE);
  info.params = pm_get_i32(header, MH_PARAMS);
  info.body = pm_get_i32(header, MH_BODY);
  info.highest_id = pm_get_u32(header, MH_HIGHEST_ID);
  info.data_size = pm_get_i32(header, MH_DATA_SIZE);
  get_system_data(header, info.system_data);
  return 0;
}

// ---------------------------------------------------------------------------
// Parameters and statements

Status pm_create_param(PmAddress symbol, const char* prompt, PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_node(PARAM_SIZE, NodeKind::PARAM, 0, out, node); st != 0) return st;
  pm_put_i32(node, PARAM_SYMBOL, symbol);
  PmAddress text = 0;
  // The node is made before its text. If the text is refused, out already names the parameter
  // although its prompt link has not been written, so callers go by the status, not by out.
  if (Status st = pm_create_string(prompt, text); st != 0) return st;
  pm_put_i32(node, PARAM_PROMPT, text);
  return 0;
}

Status pm_create_assign_stat(PmAddress target, PmAddress value, PmAddress& out) {
  return new_stat(StatKind::ASSIGN_STAT, {target, value}, out);
}

Status pm_create_if_stat(PmAddress conditions, PmAddress else_list, PmAddress& out) {
  return new_stat(StatKind::IF_STAT, {conditions, else_list}, out);
}

// Unlike the other statements, this one stores its body in the node itself, as the last of five
// links, after the loop variable and the three range expressions.
Status pm_create_for_stat(PmAddress var, PmAddress start, PmAddress end,
                          PmAddress step, PmAddress body, PmAddress& out) {
  return new_stat(StatKind::FOR_STAT, {var, start, end, step, body}, out);
}

Status pm_create_goto_stat(PmAddress label, PmAddress& out) {
  return new_stat(StatKind::GOTO_STAT, {label}, out);
}

Status pm_create_proc_stat(PmAddress proc, PmAddress args, PmAddress& out) {
  return new_stat(StatKind::PROC_STAT, {proc, args}, out);
}

// Stores the call with its module name in one of two forms, told apart by the sign of the link. An
// expression at address 480 is stored as -480; if module_name is given, its text's positive
// address replaces that, so the text wins when both are passed.
Status pm_create_part_stat(std::uint32_t number, const char* module_name,
                           PmAddress name_expr, PmAddress args,
                           PmAddress more_args, PmAddress name_params,
                           PmAddress& out) {
  PmAddress node = 0;
  if (Status st = new_stat(StatKind::PART_STAT,
                           {static_cast<std::int32_t>(number), -name_expr, args,
                            more_args, name_params},
                           node);
      st != 0)
    return st;
  // Set before the name and the highest id are dealt with, so an error from either still leaves
  // out pointing at the allocated statement.
  out = node;
  if (module_name != nullptr) {
    // A name written as an identifier travels as text: a positive link.
    PmAddress text = 0;
    if (Status st = pm_create_string(module_name, text); st != 0) return st;
    pm_put_i32(pm_ptr(node), PART_NAME, text);
  }
  // Done last, so a statement whose name text was refused does not raise the module's highest id.
  return raise_highest_id(number);
}

// The number comes first, as in a PART statement, and both kinds share one highest id. The
// statement already exists when that is raised, so an error there leaves out set.
Status pm_create_geo_stat(PmAddress routine, std::uint32_t number,
                          PmAddress args, PmAddress name_params, PmAddress& out) {
  PmAddress node = 0;
  if (Status st = new_stat(StatKind::GEO_STAT,
                           {static_cast<std::int32_t>(number), routine, args, name_params},
                           node);
      st != 0)
    return st;
  out = node;
  return raise_highest_id(number);
}

Status pm_create_labeled_stat(PmAddress label, PmAddress statement, PmAddress& out) {
  return new_stat(StatKind::LABELED_STAT, {label, statement}, out);
}

// ---------------------------------------------------------------------------
// Expressions

Status pm_create_bin_expr(std::uint8_t op, PmAddress left, PmAddress right,
                          PmAddress& out) {
  // The operand addresses are stored as given, without looking at the nodes behind them. Since
  // they must be known here, an expression is built from its leaves upward.
  std::uint8_t* node = nullptr;
  if (Status st = new_expr(ExprKind::BIN_EXPR, node, out); st != 0) return st;
  pm_put_i32(node, BIN_LEFT, left);
  pm_put_i32(node, BIN_RIGHT, right);
  pm_put_u8(node, BIN_OP, op);
  return 0;
}

Status pm_create_unary_expr(std::uint8_t op, PmAddress operand, PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_expr(ExprKind::UNARY_EXPR, node, out); st != 0) return st;
  pm_put_i32(node, UNARY_OPERAND, operand);
  pm_put_u8(node, UNARY_OP, op);
  return 0;
}

// The first pair sits in the literal itself and each further one in a block of its own: three
// pairs make one node and two RefLinks, chained in the order of the array.
Status pm_create_ref_lit(const RefPair* pairs, int count, PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_lit(VAL_REF, node, out); st != 0) return st;
  // Without pairs the node carries only its type tag; the pair and link fields are not written,
  // and pairs is not read, so it may be null.
  if (count <= 0) return 0;
  pm_put_i16(node, LIT_REF_FIRST, pairs[0].first);
  pm_put_i16(node, LIT_REF_SECOND, pairs[0].second);
  // Each further pair hangs in a RefLink off the previous link field.
  std::uint8_t* link_holder = node;
  // Holder and offset together name the field that the next link goes into. They start at the
  // literal's own link field and move to each new RefLink, whose link field has a different
  // offset.
  int link_offset = LIT_REF_NEXT;
  for (int k = 1; k < count; ++k) {
    PmAddress link = 0;
    if (Status st = pm_alloc(REF_LINK_SIZE, link); st != 0) return st;
    pm_put_i32(link_holder, link_offset, link);
    link_holder = pm_ptr(link);
    link_offset = REF_LINK_NEXT;
    pm_put_i16(link_holder, REF_LINK_FIRST, pairs[k].first);
    pm_put_i16(link_holder, REF_LINK_SECOND, pairs[k].second);
  }
  // Ends the chain in whichever block came last; with a single pair that is the literal itself.
  pm_put_i32(link_holder, link_offset, 0);
  return 0;
}

Status pm_create_int_lit(std::int32_t value, PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_lit(VAL_INT, node, out); st != 0) return st;
  pm_put_i32(node, LIT_INT, value);
  return 0;
}

Status pm_create_float_lit(double value, PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_lit(VAL_FLOAT, node, out); st != 0) return st;
  pm_put_f64(node, LIT_FLOAT, value);
  return 0;
}

// Integers, floats and references go to functions that allocate their own node, so they must leave
// before new_lit below, or a second, unused literal would be made.
Status pm_create_lit(const Value& value, PmAddress& out) {
  if (value.tag == VAL_INT) return pm_create_int_lit(value.i, out);
  if (value.tag == VAL_FLOAT) return pm_create_float_lit(value.f, out);
  if (value.tag == VAL_REF) {
    // Keeps the count within the bounds of the value's fixed reference array; pm_create_ref_lit
    // trusts the count it is given.
    const int count = std::min<int>(value.ref_count, VALUE_MAX_REF);
    return pm_create_ref_lit(value.ref.data(), count, out);
  }
  std::uint8_t* node = nullptr;
  if (Status st = new_lit(value.tag, node, out); st != 0) return st;
  switch (value.tag) {
    case VAL_STRING: {
      PmAddress text = 0;
      // The search for the NUL is bounded, so a text that fills all VALUE_MAX_TEXT characters is
      // still read correctly; create_text adds the NUL in program memory.
      const std::size_t length = strnlen(value.s.data(), VALUE_MAX_TEXT);
      if (Status st = create_text(value.s.data(), length, text); st != 0) return st;
      pm_put_i32(node, LIT_STRING, text);
      return 0;
    }
    case VAL_VECTOR: {
      PmAddress block = 0;
      // A refusal here is reported as PM0013 in place of the status pm_alloc gave, unlike the
      // string case, which passes it on.
      if (pm_alloc(VECTOR_BLOCK_SIZE, block) != 0) return erpush("PM0013", "");
      std::uint8_t* v = pm_ptr(block);
      pm_put_f64(v, VECTOR_X, value.v.x);
      pm_put_f64(v, VECTOR_Y, value.v.y);
      pm_put_f64(v, VECTOR_Z, value.v.z);
      pm_put_i32(node, LIT_VECTOR, block);
      return 0;
    }
    default:
      // The node was allocated before the tag was examined, so out is set here too, although the
      // literal has no value.
      return erpush("PM0124", "");
  }
}

Status pm_create_id_expr(PmAddress symbol, PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_expr(ExprKind::ID, node, out); st != 0) return st;
  pm_put_i32(node, ID_SYMBOL, symbol);
  return 0;
}

// Both links are stored unchecked: the array by its symbol's address, the subscripts as one
// address whatever their number.
Status pm_create_indx_expr(PmAddress array, PmAddress indices, PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_expr(ExprKind::INDX, node, out); st != 0) return st;
  pm_put_i32(node, INDX_SYMBOL, array);
  pm_put_i32(node, INDX_INDICES, indices);
  return 0;
}

Status pm_create_comp_expr(PmAddress vector, std::uint8_t component, PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_expr(ExprKind::COMP, node, out); st != 0) return st;
  pm_put_i32(node, COMP_VECTOR, vector);
  pm_put_u8(node, COMP_CODE, component);
  return 0;
}

Status pm_create_func_expr(PmAddress function, PmAddress args, PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_expr(ExprKind::FUNC_EXPR, node, out); st != 0) return st;
  pm_put_i32(node, FUNC_SYMBOL, function);
  pm_put_i32(node, FUNC_ARGS, args);
  return 0;
}

// ---------------------------------------------------------------------------
// Named parameters, conditions, lists and texts

Status pm_create_name_param(std::uint8_t code, PmAddress value, PmAddress& out) {
  // The parameter's code takes the sub-kind byte, where statements and expressions keep their own
  // kind, so the value link is the only field left to write.
  std::uint8_t* node = nullptr;
  if (Status st = new_node(NAME_PARAM_SIZE, NodeKind::NAME_PARAM, code, out, node); st != 0)
    return st;
  pm_put_i32(node, NAME_PARAM_VALUE, value);
  return 0;
}

Status pm_create_condition(PmAddress expr, PmAddress statements, PmAddress& out) {
  std::uint8_t* node = nullptr;
  if (Status st = new_node(CONDITION_SIZE, NodeKind::CONDITION, 0, out, node); st != 0)
    return st;
  pm_put_i32(node, CONDITION_EXPR, expr);
  pm_put_i32(node, CONDITION_STATS, statements);
  return 0;
}

// Appends element to list, where 0 stands for a list not yet started. The caller must carry on
// with list_out, since the first append creates the header: starting from 0, the first call
// returns a new address and later calls return that same one.
Status pm_append_list(PmAddress element, PmAddress list, PmAddress& list_out,
                      PmAddress& cell_out) {
  std::uint8_t* cell = nullptr;
  PmAddress cell_addr = 0;
  if (Status st = new_node(LIST_CELL_SIZE, NodeKind::LIST_CELL, 0, cell_addr, cell); st != 0)
    return st;
  pm_put_i32(cell, CELL_ELEMENT, element);
  // The cell is ended before anything links to it, so a walk along the list finds a proper end.
  pm_put_i32(cell, CELL_NEXT, 0);
  cell_out = cell_addr;

  if (list == 0) {
    std::uint8_t* header = nullptr;
    PmAddress header_addr = 0;
    if (Status st = new_node(LIST_HEADER_SIZE, NodeKind::LIST_HEADER, 0, header_addr, header);
        st != 0)
      return st;
    // A lone cell is both first and last; later appends change only the last link.
    pm_put_i32(header, LIST_FIRST, cell_addr);
    pm_put_i32(header, LIST_LAST, cell_addr);
    list_out = header_addr;
    return 0;
  }
  // The header's last-cell link makes appending constant time.
  std::uint8_t* header = pm_ptr(list);
  // The old last cell must be linked before the header is updated. With cells at 100 and 140, the
  // header still says 100, so 100's next becomes 140 and then the last link does. The other way
  // round, 140 would be linked to itself and lost to the list.
  pm_put_i32(pm_ptr(pm_get_i32(header, LIST_LAST)), CELL_NEXT, cell_addr);
  pm_put_i32(header, LIST_LAST, cell_addr);
  list_out = list;
  return 0;
}

// A null text becomes an empty one, which still takes a block holding just the NUL, so the address
// always leads to a readable text.
Status pm_create_string(const char* text, PmAddress& out) {
  if (text == nullptr) text = "";
  return create_text(text, std::strlen(text), out);
}

// The view need not end in a NUL. One inside it is copied like any other character, but a reader
// that goes by the NUL, as with pm_get_string's result, sees only what comes before it.
Status pm_create_string(std::string_view text, PmAddress& out) {
  return create_text(text.data(), text.size(), out);
}

// ---------------------------------------------------------------------------
// Accessors

Status pm_get_module_node(PmAddress addr, std::uint8_t*& node) {
  // This and the similar accessors below only translate an address and always return 0. Failure
  // shows as a null node, and nothing checks that the node is of the kind asked for.
  node = pm_ptr(addr);
  return 0;
}

Status pm_get_param_node(PmAddress addr, std::uint8_t*& node) {
  node = pm_ptr(addr);
  return 0;
}

Status pm_get_stat_node(PmAddress addr, std::uint8_t*& node) {
  node = pm_ptr(addr);
  return 0;
}

Status pm_get_expr_node(PmAddress addr, std::uint8_t*& node) {
  node = pm_ptr(addr);
  return 0;
}

// Unlike the plain accessors, this verifies what it found and gives null for anything but a binary
// expression. Both bytes are needed: the sub-kind byte also holds statement kinds and parameter
// codes, so it means something only once the kind is known.
const std::uint8_t* pm_get_binary_node(PmAddress expr) {
  std::uint8_t* node = nullptr;
  pm_get_expr_node(expr, node);
  if (node == nullptr ||
      pm_get_u8(node, NODE_KIND) != static_cast<std::uint8_t>(NodeKind::EXPR) ||
      pm_get_u8(node, NODE_SUBKIND) != static_cast<std::uint8_t>(ExprKind::BIN_EXPR))
    return nullptr;
  return node;
}

Status pm_get_name_param_node(PmAddress addr, std::uint8_t*& node) {
  node = pm_ptr(addr);
  return 0;
}

Status pm_get_condition_node(PmAddress addr, std::uint8_t*& node) {
  node = pm_ptr(addr);
  return 0;
}

// The pointer leads straight into program memory and is no copy, so the text is to be read in
// place up to its NUL.
Status pm_get_string(PmAddress addr, const char*& text) {
  text = reinterpret_cast<const char*>(pm_ptr(addr));
  return 0;
}

Status pm_get_vector(PmAddress addr, std::uint8_t*& block) {
  block = pm_ptr(addr);
  return 0;
}

Status pm_get_ref_link(PmAddress addr, std::uint8_t*& block) {
  block = pm_ptr(addr);
  return 0;
}

Status pm_get_first_cell(PmAddress list, PmAddress& first) {
  if (list == 0) {
    first = 0;  // a list never started is empty, not an error
    return 0;
  }
  const std::uint8_t* header = pm_ptr(list);
  // An address that resolves to something other than a list header is refused with PM0074, and
  // first keeps its old value.
  if (header == nullptr ||
      pm_get_u8(header, NODE_KIND) != static_cast<std::uint8_t>(NodeKind::LIST_HEADER))
    return erpush("PM0074", "");
  first = pm_get_i32(header, LIST_FIRST);
  return 0;
}

// One step of a walk: start with pm_get_first_cell and go on with next until it is 0. Because cell
// is taken by value, the same variable may serve as cell and next. On PM0064 neither output is
// changed.
Status pm_get_list_cell(PmAddress cell, PmAddress& next, PmAddress& element) {
  const std::uint8_t* block = pm_ptr(cell);
  if (block == nullptr ||
      pm_get_u8(block, NODE_KIND) != static_cast<std::uint8_t>(NodeKind::LIST_CELL))
    return erpush("PM0064", "");
  next = pm_get_i32(block, CELL_NEXT);
  element = pm_get_i32(block, CELL_ELEMENT);
  return 0;
}

}  // namespace rzl
