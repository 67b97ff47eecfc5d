// Tree nodes: the fixed-layout records of a compiled module in PM.
//
// A module is a tree of nodes rooted in the ModuleHeader at relative address
// 0. The object writer copies the region unchanged, so every layout below is
// also a record of the object file: offsets, widths and the order in which
// blocks are allocated are binding. Fields are written through the byte
// helpers of pm.h at the offsets named here; bytes a constructor does not
// write are zero (pm_alloc clears every block it hands out).
//
// Every constructor allocates its node first, then its secondary blocks in
// the order given, and returns the node through its last argument. When the
// node itself cannot be allocated the out address is left untouched; when a
// secondary block fails the node exists but is only partly filled, and the
// status tells the caller not to use it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/status.h"
#include "base/sysdata.h"
#include "lang/module.h"
#include "lang/operators.h"
#include "lang/value.h"
#include "pm/pm.h"

namespace rzl {

// ---------------------------------------------------------------------------
// Kinds (byte 0 of every node) and sub-kinds (byte 1)

enum class NodeKind : std::uint8_t {
  MODULE = 1,       // ModuleHeader
  PARAM = 2,
  STAT = 3,
  EXPR = 4,
  NAME_PARAM = 5,   // sub-kind byte holds the named-parameter code
  LIST_CELL = 6,
  CONDITION = 7,
  LIST_HEADER = 8,
};

// Statement sub-kinds. 8 is not used; a statement-list element of 0 is an
// empty statement (EMPTY_STAT).
enum class StatKind : std::uint8_t {
  ASSIGN_STAT = 1,
  IF_STAT = 2,
  FOR_STAT = 3,
  GOTO_STAT = 4,
  PROC_STAT = 5,
  PART_STAT = 6,
  GEO_STAT = 7,
  LABELED_STAT = 9,
};

enum class ExprKind : std::uint8_t {
  BIN_EXPR = 1,
  UNARY_EXPR = 2,
  LIT = 3,
  ID = 4,
  INDX = 5,
  COMP = 6,
  FUNC_EXPR = 7,
};

// Component codes of COMP.
inline constexpr std::uint8_t COMP_X = 1;
inline constexpr std::uint8_t COMP_Y = 2;
inline constexpr std::uint8_t COMP_Z = 3;

// ---------------------------------------------------------------------------
// Sizes and field offsets

inline constexpr int NODE_KIND = 0;     // uint8, every node
inline constexpr int NODE_SUBKIND = 1;  // uint8, statements, expressions, NAME_PARAM

// ModuleHeader, 104 bytes, always at relative address 0.
inline constexpr std::int32_t MODULE_HEADER_SIZE = 104;
inline constexpr std::int32_t MODULE_NAME_BLOCK_SIZE = 32;
inline constexpr int MODULE_NAME_MAX = MODULE_NAME_BLOCK_SIZE - 1;  // characters kept
inline constexpr int MH_NAME = 4;         // int32: module-name block
inline constexpr int MH_TYPE = 8;         // uint8
inline constexpr int MH_ATTRIBUTE = 9;    // uint8
inline constexpr int MH_PARAMS = 16;      // int32: formal-parameter list
inline constexpr int MH_SYMBOLS = 20;     // int32: root entry of the symbol table
inline constexpr int MH_BODY = 24;        // int32: statement list
inline constexpr int MH_HIGHEST_ID = 28;  // uint32
inline constexpr int MH_DATA_SIZE = 32;   // int32
inline constexpr int MH_SYSTEM = 36;      // 68 bytes: the SystemData copy
// Inside the copy, SystemData offset n lies at MH_SYSTEM + n, except that
// byte 7 is not copied and each text only up to its NUL.
inline constexpr int MH_SYS_HEAD_SIZE = 7;    // reserved, version, revision, level
inline constexpr int MH_SYS_WORDS = 8;        // ten reserved 16-bit words
inline constexpr int MH_SYS_WORDS_SIZE = 20;
// The platform fields: name, major and minor version texts.
inline constexpr int MH_PLATFORM = MH_SYSTEM + static_cast<int>(SY_AT_PLATFORM);
inline constexpr int MH_PLATFORM_MAJOR = MH_SYSTEM + static_cast<int>(SY_AT_MAJOR);
inline constexpr int MH_PLATFORM_MINOR = MH_SYSTEM + static_cast<int>(SY_AT_MINOR);

// PARAM, 16 bytes.
inline constexpr std::int32_t PARAM_SIZE = 16;
inline constexpr int PARAM_SYMBOL = 4;
inline constexpr int PARAM_PROMPT = 12;  // text block

// Statements, 24 bytes; 32-bit fields at 4 .. 20.
inline constexpr std::int32_t STAT_SIZE = 24;
inline constexpr int ASSIGN_TARGET = 4;
inline constexpr int ASSIGN_VALUE = 8;
inline constexpr int IF_CONDITIONS = 4;
inline constexpr int IF_ELSE = 8;
inline constexpr int FOR_VAR = 4;
inline constexpr int FOR_START = 8;
inline constexpr int FOR_END = 12;
inline constexpr int FOR_STEP = 16;
inline constexpr int FOR_BODY = 20;
inline constexpr int GOTO_LABEL = 4;
inline constexpr int PROC_SYMBOL = 4;
inline constexpr int PROC_ARGS = 8;
inline constexpr int PART_NUMBER = 4;       // uint32
inline constexpr int PART_NAME = 8;         // > 0 text block, else -(name expression)
inline constexpr int PART_ARGS = 12;
inline constexpr int PART_MORE_ARGS = 16;
inline constexpr int PART_NAME_PARAMS = 20;
inline constexpr int GEO_NUMBER = 4;        // uint32
inline constexpr int GEO_SYMBOL = 8;
inline constexpr int GEO_ARGS = 12;
inline constexpr int GEO_NAME_PARAMS = 16;
inline constexpr int LABELED_LABEL = 4;
inline constexpr int LABELED_STATEMENT = 8;

// Expressions, 16 bytes.
inline constexpr std::int32_t EXPR_SIZE = 16;
inline constexpr int BIN_LEFT = 4;
inline constexpr int BIN_RIGHT = 8;
inline constexpr int BIN_OP = 12;        // uint8
inline constexpr int UNARY_OPERAND = 4;
inline constexpr int UNARY_OP = 8;       // uint8
inline constexpr int LIT_TYPE = 4;       // uint8: a Value tag (VAL_INT .. VAL_REF)
inline constexpr int LIT_INT = 8;        // int32
inline constexpr int LIT_FLOAT = 8;      // double
inline constexpr int LIT_STRING = 8;     // int32: text block
inline constexpr int LIT_VECTOR = 8;     // int32: vector block
inline constexpr int LIT_REF_FIRST = 8;  // int16
inline constexpr int LIT_REF_SECOND = 10;  // int16
inline constexpr int LIT_REF_NEXT = 12;  // int32: first RefLink
inline constexpr int ID_SYMBOL = 4;
inline constexpr int INDX_SYMBOL = 4;
inline constexpr int INDX_INDICES = 8;
inline constexpr int COMP_VECTOR = 4;
inline constexpr int COMP_CODE = 8;      // uint8
inline constexpr int FUNC_SYMBOL = 4;
inline constexpr int FUNC_ARGS = 8;

// NAME_PARAM, 8 bytes; the code is the sub-kind byte.
inline constexpr std::int32_t NAME_PARAM_SIZE = 8;
inline constexpr int NAME_PARAM_CODE = 1;   // uint8, 1 .. 25
inline constexpr int NAME_PARAM_VALUE = 4;

// CONDITION, 12 bytes.
inline constexpr std::int32_t CONDITION_SIZE = 12;
inline constexpr int CONDITION_EXPR = 4;
inline constexpr int CONDITION_STATS = 8;

// Lists: a ListHeader and a chain of ListCells, 12 bytes each.
inline constexpr std::int32_t LIST_HEADER_SIZE = 12;
inline constexpr std::int32_t LIST_CELL_SIZE = 12;
inline constexpr int LIST_FIRST = 4;
inline constexpr int LIST_LAST = 8;
inline constexpr int CELL_ELEMENT = 4;
inline constexpr int CELL_NEXT = 8;

// Blocks without a kind byte.
inline constexpr std::int32_t VECTOR_BLOCK_SIZE = 24;  // x, y, z doubles
inline constexpr int VECTOR_X = 0;
inline constexpr int VECTOR_Y = 8;
inline constexpr int VECTOR_Z = 16;
inline constexpr std::int32_t REF_LINK_SIZE = 8;
inline constexpr int REF_LINK_FIRST = 0;   // int16
inline constexpr int REF_LINK_SECOND = 2;  // int16
inline constexpr int REF_LINK_NEXT = 4;    // int32

// ---------------------------------------------------------------------------
// The header's in-memory record

// Through this record the module rule fills and reads the header.
struct ModuleInfo {
  std::array<char, MODULE_NAME_BLOCK_SIZE> name{};  // NUL-terminated
  std::uint8_t type = MODULE_TYPE_3D;
  std::uint8_t attribute = MODULE_LOCAL;
  PmAddress params = 0;          // formal-parameter list
  PmAddress body = 0;            // statement list
  std::uint32_t highest_id = 0;  // largest # of a PART_STAT or GEO_STAT
  std::int32_t data_size = 0;
  SystemData system_data{};
};

// ---------------------------------------------------------------------------
// Module

// Drops the previous module's region, allocates the 104-byte header (its
// absolute address goes to `out` and becomes base and module base), then the
// 32-byte name block; stores the name into `info` and the header. The
// module rule then opens the module scope (st_open_module_scope). A name
// longer than 31 characters is cut to 31 so that it fits its block.
Status pm_create_module(const char* name, ModuleInfo& info, PmAddress& out);

// Copy the record into / out of the header at address 0.
Status pm_put_module_info(const ModuleInfo& info);
Status pm_get_module_info(ModuleInfo& info);

// ---------------------------------------------------------------------------
// Constructors (arguments in field order, the node last)

// PARAM, then the prompt's text block.
Status pm_create_param(PmAddress symbol, const char* prompt, PmAddress& out);

Status pm_create_assign_stat(PmAddress target, PmAddress value, PmAddress& out);
Status pm_create_if_stat(PmAddress conditions, PmAddress else_list, PmAddress& out);
Status pm_create_for_stat(PmAddress var, PmAddress start, PmAddress end,
                          PmAddress step, PmAddress body, PmAddress& out);
Status pm_create_goto_stat(PmAddress label, PmAddress& out);
Status pm_create_proc_stat(PmAddress proc, PmAddress args, PmAddress& out);
// `module_name` is the called module's name when written as an identifier,
// else nullptr and `name_expr` is the expression giving it. Raises the
// header's highest id to `number` when that is larger.
Status pm_create_part_stat(std::uint32_t number, const char* module_name,
                           PmAddress name_expr, PmAddress args,
                           PmAddress more_args, PmAddress name_params,
                           PmAddress& out);
// Raises the header's highest id to `number` when that is larger.
Status pm_create_geo_stat(PmAddress routine, std::uint32_t number,
                          PmAddress args, PmAddress name_params, PmAddress& out);
Status pm_create_labeled_stat(PmAddress label, PmAddress statement, PmAddress& out);

Status pm_create_bin_expr(std::uint8_t op, PmAddress left, PmAddress right,
                          PmAddress& out);
Status pm_create_unary_expr(std::uint8_t op, PmAddress operand, PmAddress& out);
// LIT of the value's tag, then its text block, vector block (PM0013 when it
// does not fit) or RefLinks. Tags outside 1 .. 5: PM0124.
Status pm_create_lit(const Value& value, PmAddress& out);
// The same for an INT and a FLOAT, without a whole Value to fill.
Status pm_create_int_lit(std::int32_t value, PmAddress& out);
Status pm_create_float_lit(double value, PmAddress& out);
// A REF LIT of any number of pairs: the first inline, each further one in a
// RefLink. Reference literals of more than VALUE_MAX_REF parts are kept whole
// this way.
Status pm_create_ref_lit(const RefPair* pairs, int count, PmAddress& out);
Status pm_create_id_expr(PmAddress symbol, PmAddress& out);
Status pm_create_indx_expr(PmAddress array, PmAddress indices, PmAddress& out);
Status pm_create_comp_expr(PmAddress vector, std::uint8_t component, PmAddress& out);
Status pm_create_func_expr(PmAddress function, PmAddress args, PmAddress& out);

Status pm_create_name_param(std::uint8_t code, PmAddress value, PmAddress& out);
Status pm_create_condition(PmAddress expr, PmAddress statements, PmAddress& out);

// Appends `element` (may be 0) to `list` (0 starts a new list, whose header
// is allocated after the first cell). Yields the list and the new cell.
Status pm_append_list(PmAddress element, PmAddress list, PmAddress& list_out,
                      PmAddress& cell_out);

// A text block: the characters and a NUL, rounded up to 8 bytes.
Status pm_create_string(const char* text, PmAddress& out);
Status pm_create_string(std::string_view text, PmAddress& out);

// ---------------------------------------------------------------------------
// Accessors: a pointer to the block through `node`; always 0 (a bad address
// leaves nullptr with PM0034 pushed by pm_ptr).

Status pm_get_module_node(PmAddress addr, std::uint8_t*& node);
Status pm_get_param_node(PmAddress addr, std::uint8_t*& node);
Status pm_get_stat_node(PmAddress addr, std::uint8_t*& node);
Status pm_get_expr_node(PmAddress addr, std::uint8_t*& node);
// The BIN_EXPR node at `expr`, or null for any other expression (walkers of
// long left-leaning operator chains follow these).
const std::uint8_t* pm_get_binary_node(PmAddress expr);
Status pm_get_name_param_node(PmAddress addr, std::uint8_t*& node);
Status pm_get_condition_node(PmAddress addr, std::uint8_t*& node);
Status pm_get_string(PmAddress addr, const char*& text);
Status pm_get_vector(PmAddress addr, std::uint8_t*& block);
Status pm_get_ref_link(PmAddress addr, std::uint8_t*& block);

// List walking: pm_get_first_cell, then pm_get_list_cell until next is 0.
// A list of 0 is empty (first 0). Wrong kinds: PM0074 (not a ListHeader),
// PM0064 (not a ListCell).
Status pm_get_first_cell(PmAddress list, PmAddress& first);
Status pm_get_list_cell(PmAddress cell, PmAddress& next, PmAddress& element);

}  // namespace rzl
