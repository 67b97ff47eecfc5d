// The catalogue of built-in routines, their signatures, and st_init, which
// enters them with the predefined variables and types into the built-in
// scope.
//
// The rows were transcribed mechanically from the language definition; the
// order of the four groups, of the rows within them (the two "********"
// placeholders included) and of the steps of st_init fixes the PM address of
// every built-in entry and type. Object modules refer to those addresses, so
// nothing here may be reordered: with the allocator's 8-byte rounding the
// built-in scope spans absolute PM 8 to 16800.
#include "symtab/catalogue.h"

#include <array>
#include <cstring>

namespace rzl {

namespace {

// Shared descriptors and predefined array types, negative addresses.
struct CatalogueState {
  // Like the fields after it, 0 until st_init has reached the step that makes the type. After that
  // it holds the negated PM address of the type's descriptor, so a descriptor placed at address d
  // is known here as -d.
  PmAddress type_int = 0;
  PmAddress type_float = 0;
  PmAddress type_string = 0;
  PmAddress type_vector = 0;
  PmAddress type_ref = 0;
  PmAddress type_file = 0;
  PmAddress type_bool = 0;
  // The outer type of a two-level array: 1..4 of rows, each row 1..4 of FLOAT. The row type has no
  // field here; it stays reachable as the element type of this one.
  PmAddress type_matrix = 0;
  // The five open array types share one pair of bounds, OPEN_LOW and OPEN_HIGH, and differ in
  // their element type. This one is built from type_matrix, so the matrix must exist first.
  PmAddress type_open_matrix_array = 0;
  PmAddress type_open_float_array = 0;
  PmAddress type_open_ref_array = 0;
  PmAddress type_open_vector_array = 0;
  PmAddress type_open_string_array = 0;
};

// The one instance behind the public st_type_* names, which are references to its members. st_init
// therefore assigns a fresh value to it instead of replacing the object, and the references stay
// bound across repeated initialisation.
CatalogueState cat;

// Columns: name, class, flags (1 = foldable), routine class, routine number.
// Names that share a signature share a number (COMP and CUR_COMP: 17).
constexpr std::array<CatalogueRow, 71> kGroup1{{
    {"POI_FREE", SymClass::PROC, 0, 1, 1},
    {"POI_PROJ", SymClass::PROC, 0, 1, 2},
    {"LIN_FREE", SymClass::PROC, 0, 1, 3},
    {"LIN_PROJ", SymClass::PROC, 0, 1, 4},
    {"LIN_ANG", SymClass::PROC, 0, 1, 5},
    {"LIN_OFFS", SymClass::PROC, 0, 1, 6},
    {"LIN_TAN1", SymClass::PROC, 0, 1, 7},
    {"LIN_TAN2", SymClass::PROC, 0, 1, 8},
    {"ARC_1POS", SymClass::PROC, 0, 1, 9},
    {"ARC_2POS", SymClass::PROC, 0, 1, 10},
    {"ARC_3POS", SymClass::PROC, 0, 1, 11},
    {"ARC_OFFS", SymClass::PROC, 0, 1, 12},
    {"ARC_FIL", SymClass::PROC, 0, 1, 13},
    {"CUR_FREE", SymClass::PROC, 0, 1, 14},
    {"CUR_PROJ", SymClass::PROC, 0, 1, 15},
    {"COMP", SymClass::PROC, 0, 1, 17},
    {"XHATCH", SymClass::PROC, 0, 1, 18},
    {"PART", SymClass::PROC, 0, 1, 19},
    {"TEXT", SymClass::PROC, 0, 1, 21},
    {"CSYS_3P", SymClass::PROC, 0, 1, 23},
    {"GROUP", SymClass::PROC, 0, 1, 24},
    {"LDIM", SymClass::PROC, 0, 1, 25},
    {"CDIM", SymClass::PROC, 0, 1, 26},
    {"RDIM", SymClass::PROC, 0, 1, 27},
    {"ADIM", SymClass::PROC, 0, 1, 28},
    {"ARCCOS", SymClass::FUNC, 1, 2, 29},
    {"ARCSIN", SymClass::FUNC, 1, 2, 30},
    {"ARCTAN", SymClass::FUNC, 1, 2, 31},
    {"COS", SymClass::FUNC, 1, 2, 32},
    {"SIN", SymClass::FUNC, 1, 2, 33},
    {"TAN", SymClass::FUNC, 1, 2, 34},
    {"LN", SymClass::FUNC, 1, 2, 35},
    {"LOG", SymClass::FUNC, 1, 2, 36},
    {"SQRT", SymClass::FUNC, 1, 2, 37},
    {"ABS", SymClass::FUNC, 1, 2, 38},
    {"FRAC", SymClass::FUNC, 1, 2, 39},
    {"ROUND", SymClass::FUNC, 1, 2, 40},
    {"TRUNC", SymClass::FUNC, 1, 2, 41},
    {"ARCL", SymClass::FUNC, 0, 1, 52},
    {"INTERSECT", SymClass::FUNC, 0, 1, 55},
    {"ON", SymClass::FUNC, 0, 1, 56},
    {"VEC", SymClass::FUNC, 1, 1, 64},
    {"VECP", SymClass::FUNC, 1, 1, 57},
    {"IDENT", SymClass::FUNC, 0, 1, 58},
    {"POS", SymClass::FUNC, 0, 1, 59},
    {"SCREEN", SymClass::FUNC, 0, 1, 60},
    {"MODE_LOCAL", SymClass::PROC, 0, 2, 62},
    {"MODE_GLOBAL", SymClass::PROC, 0, 2, 63},
    {"SET", SymClass::PROC, 0, 2, 65},
    {"ASCII", SymClass::FUNC, 1, 2, 70},
    {"STR", SymClass::FUNC, 1, 2, 71},
    {"CHR", SymClass::FUNC, 1, 2, 72},
    {"VAL", SymClass::FUNC, 1, 2, 73},
    {"LENGTH", SymClass::FUNC, 1, 2, 74},
    {"SUBSTR", SymClass::FUNC, 1, 2, 75},
    {"OPEN", SymClass::PROC, 0, 2, 76},
    {"SEEK", SymClass::PROC, 0, 2, 77},
    {"OUTINT", SymClass::PROC, 0, 2, 78},
    {"OUTFLT", SymClass::PROC, 0, 2, 79},
    {"OUTSTR", SymClass::PROC, 0, 2, 80},
    {"OUTLIN", SymClass::PROC, 0, 2, 81},
    {"OUTBIN", SymClass::PROC, 0, 2, 82},
    {"ININT", SymClass::FUNC, 0, 2, 83},
    {"INFLT", SymClass::FUNC, 0, 2, 84},
    {"INSTR", SymClass::FUNC, 0, 2, 85},
    {"INLIN", SymClass::FUNC, 0, 2, 86},
    {"INBIN", SymClass::PROC, 0, 2, 87},
    {"FPOS", SymClass::FUNC, 0, 2, 88},
    {"CLOSE", SymClass::PROC, 0, 2, 89},
    {"IOSTAT", SymClass::FUNC, 0, 2, 90},
    {"OS", SymClass::PROC, 0, 2, 66},
}};

// A group of its own because st_init enters these two rows after INPUT and OUTPUT and before the
// matrix types. Their numbers 53 and 54 fill the gap that group 1 leaves between ARCL (52) and
// INTERSECT (55): the number picks the signature, while the place in the tables decides when the
// row is entered.
constexpr std::array<CatalogueRow, 2> kGroup2{{
    {"TANG", SymClass::FUNC, 0, 1, 53},
    {"CENTRE", SymClass::FUNC, 0, 1, 54},
}};

// Entered after the matrix type and the open arrays of matrices, floats and references. The two
// placeholder rows have class NONE and repeat number 1, which belongs to POI_FREE, so a search by
// number must not take them for routines; enter_group passes them on like other rows. Keep the
// array size equal to the number of rows: a larger size would compile and append value-initialised
// rows, which would then be entered too.
constexpr std::array<CatalogueRow, 229> kGroup3{{
    {"GETID", SymClass::FUNC, 0, 2, 91},
    {"GETHDR", SymClass::PROC, 0, 2, 92},
    {"GETPOI", SymClass::PROC, 0, 2, 93},
    {"GETLIN", SymClass::PROC, 0, 2, 94},
    {"GETARC", SymClass::PROC, 0, 2, 95},
    {"GETCUR", SymClass::PROC, 0, 2, 96},
    {"GETTRF", SymClass::PROC, 0, 2, 97},
    {"GETTXT", SymClass::PROC, 0, 2, 98},
    {"GETXHT", SymClass::PROC, 0, 2, 99},
    {"GETLDM", SymClass::PROC, 0, 2, 100},
    {"GETCDM", SymClass::PROC, 0, 2, 101},
    {"GETRDM", SymClass::PROC, 0, 2, 102},
    {"GETADM", SymClass::PROC, 0, 2, 103},
    {"GETGRP", SymClass::PROC, 0, 2, 104},
    {"GETCSY", SymClass::PROC, 0, 2, 105},
    {"GETSYM", SymClass::PROC, 0, 2, 106},
    {"GETPRT", SymClass::PROC, 0, 2, 107},
    {"GETTYP", SymClass::FUNC, 0, 2, 108},
    {"GETINT", SymClass::FUNC, 0, 2, 109},
    {"GETFLT", SymClass::FUNC, 0, 2, 110},
    {"GETSTR", SymClass::FUNC, 0, 2, 111},
    {"GETVEC", SymClass::FUNC, 0, 2, 112},
    {"SYMB", SymClass::PROC, 0, 1, 113},
    {"TRIM", SymClass::PROC, 0, 2, 114},
    {"DEL", SymClass::PROC, 0, 2, 115},
    {"CLEAR_GM", SymClass::PROC, 0, 2, 116},
    {"BLANK", SymClass::PROC, 0, 2, 117},
    {"UNBLANK", SymClass::PROC, 0, 2, 118},
    {"GETREF", SymClass::FUNC, 0, 2, 42},
    {"LOAD_GM", SymClass::PROC, 0, 2, 43},
    {"SAVE_GM", SymClass::PROC, 0, 2, 44},
    {"BLANK_LEV", SymClass::PROC, 0, 2, 45},
    {"UNBLANK_LEV", SymClass::PROC, 0, 2, 46},
    {"GET_LEV", SymClass::PROC, 0, 2, 47},
    {"ACT_LEV", SymClass::FUNC, 0, 2, 48},
    {"********", SymClass::NONE, 0, 0, 1},
    {"********", SymClass::NONE, 0, 0, 1},
    {"CRE_VIEW", SymClass::PROC, 0, 2, 119},
    {"ACT_VIEW", SymClass::PROC, 0, 2, 120},
    {"SCL_VIEW", SymClass::PROC, 0, 2, 121},
    {"CEN_VIEW", SymClass::PROC, 0, 2, 122},
    {"ERASE_VIEW", SymClass::PROC, 0, 2, 123},
    {"REP_VIEW", SymClass::PROC, 0, 2, 124},
    {"CACC_VIEW", SymClass::PROC, 0, 2, 125},
    {"PLOT_VIEW", SymClass::PROC, 0, 2, 126},
    {"TIME", SymClass::PROC, 0, 2, 127},
    {"RSTR", SymClass::FUNC, 0, 2, 128},
    {"RVAL", SymClass::FUNC, 0, 2, 129},
    {"REFC", SymClass::FUNC, 0, 2, 130},
    {"LST_INI", SymClass::PROC, 0, 2, 131},
    {"LST_EXI", SymClass::PROC, 0, 2, 132},
    {"LST_LIN", SymClass::PROC, 0, 2, 133},
    {"ACT_BLANK", SymClass::FUNC, 0, 2, 134},
    {"ACT_VNAM", SymClass::FUNC, 0, 2, 135},
    {"ACT_PEN", SymClass::FUNC, 0, 2, 136},
    {"ACT_SCL", SymClass::FUNC, 0, 2, 137},
    {"ACT_DSCL", SymClass::FUNC, 0, 2, 138},
    {"ACT_CACC", SymClass::FUNC, 0, 2, 139},
    {"ACT_GRIDX", SymClass::FUNC, 0, 2, 140},
    {"ACT_GRIDY", SymClass::FUNC, 0, 2, 141},
    {"ACT_GRIDDX", SymClass::FUNC, 0, 2, 142},
    {"ACT_GRIDDY", SymClass::FUNC, 0, 2, 143},
    {"ACT_GRID", SymClass::FUNC, 0, 2, 144},
    {"ACT_JOBNAM", SymClass::FUNC, 0, 2, 145},
    {"ACT_MTYPE", SymClass::FUNC, 0, 2, 146},
    {"ACT_MATTR", SymClass::FUNC, 0, 2, 147},
    {"ACT_JOBDIR", SymClass::FUNC, 0, 2, 148},
    {"ACT_LFONT", SymClass::FUNC, 0, 2, 149},
    {"ACT_AFONT", SymClass::FUNC, 0, 2, 150},
    {"ACT_XFONT", SymClass::FUNC, 0, 2, 151},
    {"ACT_LDASHL", SymClass::FUNC, 0, 2, 152},
    {"ACT_ADASHL", SymClass::FUNC, 0, 2, 153},
    {"ACT_XDASHL", SymClass::FUNC, 0, 2, 154},
    {"ACT_TSIZE", SymClass::FUNC, 0, 2, 155},
    {"ACT_TWIDTH", SymClass::FUNC, 0, 2, 156},
    {"ACT_TSLANT", SymClass::FUNC, 0, 2, 157},
    {"ACT_DTSIZ", SymClass::FUNC, 0, 2, 158},
    {"ACT_DASIZ", SymClass::FUNC, 0, 2, 159},
    {"ACT_DNDIG", SymClass::FUNC, 0, 2, 160},
    {"ACT_DAUTO", SymClass::FUNC, 0, 2, 161},
    {"CUR_COMP", SymClass::PROC, 0, 1, 17},
    {"GLOBAL_REF", SymClass::FUNC, 0, 2, 162},
    {"FINDS", SymClass::FUNC, 0, 2, 51},
    {"VECL", SymClass::FUNC, 0, 2, 67},
    {"VECN", SymClass::FUNC, 0, 2, 68},
    {"ANGLE", SymClass::FUNC, 0, 2, 69},
    {"PSH_PMT", SymClass::PROC, 0, 2, 163},
    {"POP_PMT", SymClass::PROC, 0, 2, 164},
    {"CRE_TSTR", SymClass::PROC, 0, 2, 165},
    {"GET_TSTR", SymClass::FUNC, 0, 2, 166},
    {"CRE_MEN", SymClass::PROC, 0, 2, 167},
    {"PSH_MEN", SymClass::PROC, 0, 2, 168},
    {"POP_MEN", SymClass::PROC, 0, 2, 169},
    {"GET_ALT", SymClass::FUNC, 0, 2, 170},
    {"GET_MEN", SymClass::PROC, 0, 2, 171},
    {"VPROD", SymClass::FUNC, 0, 2, 172},
    {"LIN_PERP", SymClass::PROC, 0, 1, 173},
    {"DB_OPEN", SymClass::FUNC, 0, 2, 174},
    {"DB_BEGIN", SymClass::FUNC, 0, 2, 175},
    {"DB_SELECT", SymClass::FUNC, 0, 2, 176},
    {"DB_UPDATE", SymClass::FUNC, 0, 2, 177},
    {"DB_INSERT", SymClass::FUNC, 0, 2, 178},
    {"DB_DELETE", SymClass::FUNC, 0, 2, 179},
    {"DB_END", SymClass::FUNC, 0, 2, 180},
    {"DB_ROLLBACK", SymClass::FUNC, 0, 2, 181},
    {"DB_CLOSE", SymClass::FUNC, 0, 2, 182},
    {"DB_FETCHI", SymClass::FUNC, 0, 2, 183},
    {"DB_FETCHF", SymClass::FUNC, 0, 2, 184},
    {"DB_FETCHS", SymClass::FUNC, 0, 2, 185},
    {"DB_NEXT", SymClass::FUNC, 0, 2, 186},
    {"B_PLANE", SymClass::PROC, 0, 1, 61},
    {"GETBPL", SymClass::PROC, 0, 2, 187},
    {"CSYS_1P", SymClass::PROC, 0, 1, 188},
    {"PLOT_WIN", SymClass::PROC, 0, 2, 189},
    {"UPDHDR", SymClass::PROC, 0, 2, 190},
    {"LOAD_JOB", SymClass::PROC, 0, 2, 191},
    {"SAVE_JOB", SymClass::PROC, 0, 2, 192},
    {"INPMT", SymClass::FUNC, 0, 2, 193},
    {"HIDE_VIEW", SymClass::PROC, 0, 2, 194},
    {"PERP_VIEW", SymClass::PROC, 0, 2, 195},
    {"TEXTL", SymClass::FUNC, 0, 2, 196},
    {"EXIT", SymClass::PROC, 0, 2, 197},
    {"EXESTAT", SymClass::FUNC, 0, 2, 198},
    {"AREA", SymClass::FUNC, 0, 2, 199},
    {"CGRAV", SymClass::FUNC, 0, 2, 200},
    {"SET_BASIC", SymClass::PROC, 0, 2, 201},
    {"CUR_CONIC", SymClass::PROC, 0, 1, 202},
    {"INV_TANG", SymClass::FUNC, 0, 2, 203},
    {"CUR_SPLINE", SymClass::PROC, 0, 1, 204},
    {"CUR_OFFS", SymClass::PROC, 0, 1, 16},
    {"INV_ON", SymClass::FUNC, 0, 2, 205},
    {"CUR_TRIM", SymClass::PROC, 0, 1, 206},
    {"CUR_USRDEF", SymClass::PROC, 0, 1, 207},
    {"CURV", SymClass::FUNC, 0, 2, 208},
    {"INV_CURV", SymClass::FUNC, 0, 2, 209},
    {"INV_ARCL", SymClass::FUNC, 0, 2, 210},
    {"ACT_CFONT", SymClass::FUNC, 0, 2, 211},
    {"ACT_CDASHL", SymClass::FUNC, 0, 2, 212},
    {"ADD_RZL", SymClass::FUNC, 0, 2, 213},
    {"N_INTERSECT", SymClass::FUNC, 0, 2, 214},
    {"GETP_RZL", SymClass::FUNC, 0, 2, 215},
    {"UPDP_RZL", SymClass::PROC, 0, 2, 216},
    {"SUR_EXDEF", SymClass::PROC, 0, 1, 217},
    {"CUR_SIL", SymClass::PROC, 0, 1, 218},
    {"CUR_INT", SymClass::PROC, 0, 1, 219},
    {"CUR_ISO", SymClass::PROC, 0, 1, 220},
    {"NORM", SymClass::FUNC, 0, 2, 221},
    {"TFORM_MOVE", SymClass::PROC, 0, 1, 222},
    {"TFORM_ROTP", SymClass::PROC, 0, 1, 223},
    {"TFORM_ROTL", SymClass::PROC, 0, 1, 224},
    {"TFORM_MIRR", SymClass::PROC, 0, 1, 225},
    {"TFORM_COMP", SymClass::PROC, 0, 1, 226},
    {"TFORM_USRDEF", SymClass::PROC, 0, 1, 227},
    {"TCOPY", SymClass::PROC, 0, 1, 228},
    {"CUR_GL", SymClass::PROC, 0, 1, 229},
    {"MSIZE_VIEW", SymClass::PROC, 0, 2, 230},
    {"CRE_WIN", SymClass::FUNC, 0, 2, 231},
    {"CRE_EDIT", SymClass::FUNC, 0, 2, 232},
    {"CRE_ICON", SymClass::FUNC, 0, 2, 233},
    {"CRE_BUTTON", SymClass::FUNC, 0, 2, 234},
    {"SHOW_WIN", SymClass::PROC, 0, 2, 235},
    {"WAIT_WIN", SymClass::FUNC, 0, 2, 236},
    {"GET_EDIT", SymClass::FUNC, 0, 2, 237},
    {"GET_ICON", SymClass::FUNC, 0, 2, 238},
    {"GET_BUTTON", SymClass::FUNC, 0, 2, 239},
    {"DEL_WIN", SymClass::PROC, 0, 2, 240},
    {"GETCURH", SymClass::PROC, 0, 2, 241},
    {"GETSEG", SymClass::PROC, 0, 2, 242},
    {"GETSURH", SymClass::PROC, 0, 2, 243},
    {"UPDPP_RZL", SymClass::PROC, 0, 2, 244},
    {"SUR_CONIC", SymClass::PROC, 0, 1, 245},
    {"SUR_OFFS", SymClass::PROC, 0, 1, 246},
    {"INV_ON_SUR", SymClass::FUNC, 0, 2, 20},
    {"N_CUR_INT", SymClass::FUNC, 0, 2, 49},
    {"EVAL", SymClass::FUNC, 0, 2, 50},
    {"GET_VIEW", SymClass::PROC, 0, 2, 247},
    {"DEL_RZL", SymClass::PROC, 0, 2, 248},
    {"ACT_CSY", SymClass::FUNC, 0, 2, 249},
    {"MODE_BASIC", SymClass::PROC, 0, 2, 250},
    {"SUR_SPLARR", SymClass::PROC, 0, 1, 251},
    {"SUR_CONARR", SymClass::PROC, 0, 1, 252},
    {"SUR_APPROX", SymClass::PROC, 0, 1, 253},
    {"SUR_COMP", SymClass::PROC, 0, 1, 254},
    {"SUR_TRIM", SymClass::PROC, 0, 1, 255},
    {"GETTOPP", SymClass::PROC, 0, 2, 256},
    {"GETCUBP", SymClass::PROC, 0, 2, 257},
    {"GETRATP", SymClass::PROC, 0, 2, 258},
    {"CUR_SPLARR", SymClass::PROC, 0, 1, 259},
    {"CUR_CONARR", SymClass::PROC, 0, 1, 260},
    {"CUR_FANGA", SymClass::PROC, 0, 1, 261},
    {"CUR_GEODESIC", SymClass::PROC, 0, 1, 262},
    {"CUR_APPROX", SymClass::PROC, 0, 1, 263},
    {"RUN_RZL", SymClass::PROC, 0, 2, 264},
    {"ACT_PID", SymClass::FUNC, 0, 2, 265},
    {"ACT_ZANTOR_VERS", SymClass::FUNC, 0, 2, 266},
    {"ACT_OSTYPE", SymClass::FUNC, 0, 2, 268},
    {"ACT_HOST", SymClass::FUNC, 0, 2, 269},
    {"UNIQUE_FILENAME", SymClass::FUNC, 0, 2, 270},
    {"RANDOM", SymClass::FUNC, 0, 2, 271},
    {"ALL_INT_LIN_SUR", SymClass::PROC, 0, 2, 272},
    {"ALL_INV_ON_SUR", SymClass::PROC, 0, 2, 273},
    {"APPEND_FILE", SymClass::PROC, 0, 2, 274},
    {"DELETE_FILE", SymClass::PROC, 0, 2, 275},
    {"MOVE_FILE", SymClass::PROC, 0, 2, 276},
    {"COPY_FILE", SymClass::PROC, 0, 2, 277},
    {"TEST_FILE", SymClass::FUNC, 0, 2, 278},
    {"GET_ENVIRONMENT", SymClass::FUNC, 0, 2, 279},
    {"GRID_VIEW", SymClass::PROC, 0, 2, 280},
    {"GRIDX_VIEW", SymClass::PROC, 0, 2, 281},
    {"GRIDY_VIEW", SymClass::PROC, 0, 2, 282},
    {"GRIDDX_VIEW", SymClass::PROC, 0, 2, 283},
    {"GRIDDY_VIEW", SymClass::PROC, 0, 2, 284},
    {"SET_ROOT_GM", SymClass::PROC, 0, 2, 285},
    {"GET_NEXT_GM", SymClass::FUNC, 0, 2, 286},
    {"CRE_FBUTTON", SymClass::FUNC, 0, 2, 287},
    {"CRE_FICON", SymClass::FUNC, 0, 2, 288},
    {"GET_WIN", SymClass::PROC, 0, 2, 289},
    {"TEXTL_WIN", SymClass::FUNC, 0, 2, 290},
    {"TEXTH_WIN", SymClass::FUNC, 0, 2, 291},
    {"LOAD_MDF", SymClass::PROC, 0, 2, 292},
    {"BOX_1P", SymClass::PROC, 0, 1, 293},
    {"BOX_ENCLOSE", SymClass::PROC, 0, 1, 294},
    {"SUR_ROT", SymClass::PROC, 0, 1, 295},
    {"CRE_DBUTTON", SymClass::FUNC, 0, 2, 296},
    {"ENDP", SymClass::FUNC, 0, 2, 297},
    {"STARTP", SymClass::FUNC, 0, 2, 298},
    {"LOAD_DLL", SymClass::FUNC, 0, 2, 299},
    {"CALL_DLL_FUNCTION", SymClass::PROC, 0, 2, 300},
    {"UNLOAD_DLL", SymClass::PROC, 0, 2, 301},
}};

// The last step of st_init, after PI. A routine added at the end of this group comes after the
// existing built-in entries and so leaves their order alone; a row put in any earlier place would
// come before some of them. A new number also needs its string at the same index in kSignatures.
constexpr std::array<CatalogueRow, 12> kGroup4{{
    {"MATERIAL_VIEW", SymClass::PROC, 0, 2, 302},
    {"LIGHT_VIEW", SymClass::PROC, 0, 2, 303},
    {"SHADE_VIEW", SymClass::PROC, 0, 2, 304},
    {"CRE_COLOR", SymClass::PROC, 0, 2, 305},
    {"LIGHT_ON", SymClass::PROC, 0, 2, 306},
    {"LIGHT_OFF", SymClass::PROC, 0, 2, 307},
    {"SUR_USRDEF", SymClass::PROC, 0, 1, 308},
    {"SUR_CYL", SymClass::PROC, 0, 1, 309},
    {"CLEAR_PM", SymClass::PROC, 0, 2, 310},
    {"SUR_SWEEP", SymClass::PROC, 0, 1, 311},
    {"SUR_RULED", SymClass::PROC, 0, 1, 312},
    {"POS_RZL", SymClass::FUNC, 0, 2, 313},
}};

// Indexed by the routine number of the catalogue rows, so the position in the list counts and the
// numbers in the comments are only a reading aid: a string inserted in the middle would shift the
// signature of every later routine. No row uses 0, 22 or 267, and their empty strings hold the
// places. For the numbers in use, a string beginning with '-' belongs to a PROC row and one
// beginning with a letter to a FUNC row.
constexpr std::array<std::string_view, ST_SIGNATURE_COUNT> kSignatures{{
    /*   0 */ "",
    /*   1 */ "-5:ve",
    /*   2 */ "-3:ve",
    /*   3 */ "-5:ve.ve",
    /*   4 */ "-3:ve.ve",
    /*   5 */ "-5:ve.fe.fe",
    /*   6 */ "-5:re.fe",
    /*   7 */ "-5:ve.re.ie",
    /*   8 */ "-5:re.re.ie",
    /*   9 */ "-5:ve.fe.1(fd<0>).1(fd<360>)",
    /*  10 */ "-5:ve.ve.fe",
    /*  11 */ "-5:ve.ve.ve",
    /*  12 */ "-5:re.fe",
    /*  13 */ "-5:re.re.fe.ie",
    /*  14 */ "-5:ve.vd<0,0,0>.ve.1(vd<0,0,0>.24(ve.vd<0,0,0>))",
    /*  15 */ "-3:ve.vd<0,0,0>.ve.1(vd<0,0,0>.24(ve.vd<0,0,0>))",
    /*  16 */ "-5:re.fe",
    /*  17 */ "-5:re.24(re)",
    /*  18 */ "-2:fe.fe.re.49(re)",
    /*  19 */ "-5:1(re)",
    /*  20 */ "v3:re.ve.ie.ie.1(ve)",
    /*  21 */ "-2:ve.fe.se",
    /*  22 */ "",
    /*  23 */ "-5:se.ve.ve.1(ve)",
    /*  24 */ "-5:se.re.99(re)",
    /*  25 */ "-2:ve.ve.ve.ie",
    /*  26 */ "-2:re.ve.ie",
    /*  27 */ "-2:re.ve.ve",
    /*  28 */ "-2:re.re.ve.ie",
    /*  29 */ "f5:fe",
    /*  30 */ "f5:fe",
    /*  31 */ "f5:fe",
    /*  32 */ "f5:fe",
    /*  33 */ "f5:fe",
    /*  34 */ "f5:fe",
    /*  35 */ "f5:fe",
    /*  36 */ "f5:fe",
    /*  37 */ "f5:fe",
    /*  38 */ "f5:fe",
    /*  39 */ "f5:fe",
    /*  40 */ "i5:fe",
    /*  41 */ "i5:fe",
    /*  42 */ "r5:re.ie",
    /*  43 */ "-5:se",
    /*  44 */ "-5:se",
    /*  45 */ "-5:ie.1(id<0>)",
    /*  46 */ "-5:ie.1(id<0>)",
    /*  47 */ "-5:ie.iv.sv",
    /*  48 */ "i5:",
    /*  49 */ "i3:re.re",
    /*  50 */ "v5:re.se.ve",
    /*  51 */ "i5:se.se",
    /*  52 */ "f5:re",
    /*  53 */ "v5:re.1(fe)",
    /*  54 */ "v5:re.1(fe)",
    /*  55 */ "v5:re.re.1(id<1>).1(id<0>)",
    /*  56 */ "v5:re.1(ae)",
    /*  57 */ "v5:fe.fe.1(fe<0.0>)",
    /*  58 */ "r5:ie.2(iv)",
    /*  59 */ "v2:1(sv)",
    /*  60 */ "v5:1(iv)",
    /*  61 */ "-5:ve.ve.ve.ve",
    /*  62 */ "-5:re",
    /*  63 */ "-5:",
    /*  64 */ "v5:fe.fe.1(fe<0.0>)",
    /*  65 */ "-5:",
    /*  66 */ "-5:se.1(ie)",
    /*  67 */ "f5:ve",
    /*  68 */ "v5:ve",
    /*  69 */ "f5:fe.fe",
    /*  70 */ "i5:se",
    /*  71 */ "s5:fe.1(ie<20>.1(ie<-2>))",
    /*  72 */ "s5:ie",
    /*  73 */ "f5:se",
    /*  74 */ "i5:se",
    /*  75 */ "s5:se.ie.1(ie<0>)",
    /*  76 */ "-5:de.se.se",
    /*  77 */ "-5:de.ie",
    /*  78 */ "-5:de.ie.1(ie<12>)",
    /*  79 */ "-5:de.fe.1(ie<20>.1(ie<-1>))",
    /*  80 */ "-5:de.se.1(ie<0>)",
    /*  81 */ "-5:de",
    /*  82 */ "-5:de.ae",
    /*  83 */ "i5:de.1(ie<0>)",
    /*  84 */ "f5:de.1(ie<0>)",
    /*  85 */ "s5:de.1(ie<0>)",
    /*  86 */ "s5:de",
    /*  87 */ "-5:de.av",
    /*  88 */ "i5:de",
    /*  89 */ "-5:de",
    /*  90 */ "i5:de",
    /*  91 */ "r5:se",
    /*  92 */ "-5:re.iv.iv.iv.iv.iv.mv",
    /*  93 */ "-5:re.vv",
    /*  94 */ "-5:re.iv.fv.vv.vv",
    /*  95 */ "-5:re.iv.fv.vv.fv.fv.fv.iv.kv",
    /*  96 */ "-5:re.iv.fv.iv.kv.lv.iv.jv",
    /*  97 */ "-5:re.jv",
    /*  98 */ "-5:re.vv.iv.fv.fv.fv.fv.sv",
    /*  99 */ "-5:re.iv.fv.fv.fv.iv.lv",
    /* 100 */ "-5:re.vv.vv.vv.iv.fv.fv.iv.iv",
    /* 101 */ "-5:re.vv.vv.vv.iv.fv.fv.iv.iv",
    /* 102 */ "-5:re.vv.vv.vv.fv.fv.fv.iv.iv",
    /* 103 */ "-5:re.vv.fv.fv.fv.fv.fv.fv.fv.fv.iv.iv",
    /* 104 */ "-5:re.sv.iv.mv",
    /* 105 */ "-5:re.sv.jv",
    /* 106 */ "-5:re.sv.vv.fv.fv.iv.lv",
    /* 107 */ "-5:re.sv.iv.iv.rv.iv.iv.mv",
    /* 108 */ "i5:re.ie",
    /* 109 */ "i5:re.ie",
    /* 110 */ "f5:re.ie",
    /* 111 */ "s5:re.ie",
    /* 112 */ "v5:re.ie",
    /* 113 */ "-2:se.ve.1(fe<1.0>.1(fe<0.0>))",
    /* 114 */ "-2:re.ie.re.1(ie<1>)",
    /* 115 */ "-5:re",
    /* 116 */ "-5:",
    /* 117 */ "-5:re",
    /* 118 */ "-5:re",
    /* 119 */ "-5:se.ae",
    /* 120 */ "-5:se.1(id<0>)",
    /* 121 */ "-5:se.fe",
    /* 122 */ "-5:se.ve",
    /* 123 */ "-5:1(id<0>)",
    /* 124 */ "-5:2(ie)",
    /* 125 */ "-5:fe",
    /* 126 */ "-5:se.se",
    /* 127 */ "-5:iv.iv.iv.iv.iv.iv",
    /* 128 */ "s5:re.1(ie<0>)",
    /* 129 */ "r5:se",
    /* 130 */ "r5:ie.1(id<1>).9(ie.id<1>)",
    /* 131 */ "-5:se",
    /* 132 */ "-5:",
    /* 133 */ "-5:se",
    /* 134 */ "i5:",
    /* 135 */ "s5:",
    /* 136 */ "i5:",
    /* 137 */ "f5:",
    /* 138 */ "f5:",
    /* 139 */ "f5:",
    /* 140 */ "f5:",
    /* 141 */ "f5:",
    /* 142 */ "f5:",
    /* 143 */ "f5:",
    /* 144 */ "i5:",
    /* 145 */ "s5:",
    /* 146 */ "i5:",
    /* 147 */ "i5:",
    /* 148 */ "s5:",
    /* 149 */ "i5:",
    /* 150 */ "i5:",
    /* 151 */ "i5:",
    /* 152 */ "f5:",
    /* 153 */ "f5:",
    /* 154 */ "f5:",
    /* 155 */ "f5:",
    /* 156 */ "f5:",
    /* 157 */ "f5:",
    /* 158 */ "f5:",
    /* 159 */ "f5:",
    /* 160 */ "i5:",
    /* 161 */ "i5:",
    /* 162 */ "r5:re.1(ie<0>)",
    /* 163 */ "-5:se",
    /* 164 */ "-5:",
    /* 165 */ "-5:ie.se",
    /* 166 */ "s5:ie",
    /* 167 */ "-5:ie.se.20(se.se)",
    /* 168 */ "-5:ie",
    /* 169 */ "-5:",
    /* 170 */ "s5:se",
    /* 171 */ "-5:ie.sv",
    /* 172 */ "v5:ve.ve",
    /* 173 */ "-5:ve.re.fe",
    /* 174 */ "i5:se",
    /* 175 */ "i5:se",
    /* 176 */ "i5:se.se.ae.se.ae.20(se.ie)",
    /* 177 */ "i5:se.se.ae.se.ae.20(se.ae)",
    /* 178 */ "i5:se.20(se.ae)",
    /* 179 */ "i5:se.se.ae.se.ae",
    /* 180 */ "i5:",
    /* 181 */ "i5:",
    /* 182 */ "i5:",
    /* 183 */ "i5:ie.iv",
    /* 184 */ "i5:ie.fv",
    /* 185 */ "i5:ie.sv",
    /* 186 */ "i5:",
    /* 187 */ "-5:re.vv.vv.vv.vv",
    /* 188 */ "-5:se.ve.3(fd<0.0>)",
    /* 189 */ "-5:ve.ve.se.1(ve)",
    /* 190 */ "-5:re.ie.ie.ie.ie",
    /* 191 */ "-5:se.ie.48(ie)",
    /* 192 */ "-5:se",
    /* 193 */ "s5:se.se.1(ie<0>)",
    /* 194 */ "-3:se.ie.1(sd<\"\">).1(ve)",
    /* 195 */ "-3:se.fe",
    /* 196 */ "f2:se",
    /* 197 */ "-5:1(se)",
    /* 198 */ "i5:",
    /* 199 */ "f2:fe.re.49(re)",
    /* 200 */ "v2:fe.re.49(re)",
    /* 201 */ "-5:",
    /* 202 */ "-5:se.ve.ve.ae.ve.ve.24(ae.ve.ve)",
    /* 203 */ "f5:re.ve.1(id<1>)",
    /* 204 */ "-5:se.ve.vd<0,0,0>.ve.1(vd<0,0,0>.50(ve.vd<0,0,0>))",
    /* 205 */ "f5:re.ve.2(id<1>)",
    /* 206 */ "-5:re.fe.fe",
    /* 207 */ "-5:ie.kv",
    /* 208 */ "f5:re.fe",
    /* 209 */ "f5:re.fe.1(id<1>)",
    /* 210 */ "f5:re.fe",
    /* 211 */ "i5:",
    /* 212 */ "f5:",
    /* 213 */ "r5:se.49(se)",
    /* 214 */ "i5:re.re.1(id<1>)",
    /* 215 */ "s5:re.ie",
    /* 216 */ "-5:re.ie.se.1(id<0>)",
    /* 217 */ "-3:se.se.se.4(fd<0.0>).id<0>",
    /* 218 */ "-3:re.ve.ie.1(id<1>)",
    /* 219 */ "-3:re.re.1(id<1>)",
    /* 220 */ "-3:re.se.fe.fe.fe",
    /* 221 */ "v5:re.1(ae)",
    /* 222 */ "-5:ve.ve.3(fe)",
    /* 223 */ "-5:ve.fe.3(fe)",
    /* 224 */ "-3:ve.ve.fe.3(fe)",
    /* 225 */ "-5:ve.ve.1(ve)",
    /* 226 */ "-3:ve.ve.ve.ve.ve.ve",
    /* 227 */ "-5:jv",
    /* 228 */ "-5:re.re.1(id<0>)",
    /* 229 */ "-3:re.se",
    /* 230 */ "-5:vv.vv",
    /* 231 */ "i5:ve.fe.fe.se.1(id<0>)",
    /* 232 */ "i5:ie.ve.fe.fe.fe.se.ie",
    /* 233 */ "i5:ie.ve.fe.se.2(ie)",
    /* 234 */ "i5:ie.ve.fe.fe.fe.se.se.1(se.2(ie))",
    /* 235 */ "-5:ie",
    /* 236 */ "i5:ie",
    /* 237 */ "s5:ie.ie",
    /* 238 */ "i5:ie.ie",
    /* 239 */ "i5:ie.ie",
    /* 240 */ "-5:ie.1(ie)",
    /* 241 */ "-5:re.iv.fv.iv.iv",
    /* 242 */ "-5:re.ie.ie.jv.fv.iv.1(iv.1(rv.1(rv)))",
    /* 243 */ "-5:re.se.av",
    /* 244 */ "-5:re.ie.se.1(id<0>)",
    /* 245 */ "-3:re.re.re.se.re.re.re.24(se.re.re.re)",
    /* 246 */ "-3:re.fe",
    /* 247 */ "-5:ie.sv.fv.fv.fv.fv.fv.jv.fv",
    /* 248 */ "-5:re",
    /* 249 */ "r5:",
    /* 250 */ "-5:",
    /* 251 */ "-3:se.ie.ie.av.3(av)",
    /* 252 */ "-3:se.ie.re.mv.mv.ov.mv",
    /* 253 */ "-3:re.se.ie.fe.1(fe)",
    /* 254 */ "-3:25(re)",
    /* 255 */ "-3:re.fe.fe.fe.fe.1(ie)",
    /* 256 */ "-5:re.ie.ie.iv.fv.fv.fv.fv",
    /* 257 */ "-5:re.ie.ie.lv.fv",
    /* 258 */ "-5:re.ie.ie.lv.fv",
    /* 259 */ "-5:se.ie.nv.1(nv)",
    /* 260 */ "-5:se.ie.nv.nv.ov.lv.nv",
    /* 261 */ "-5:re.ve.ve.1(ie.ie.fe.fe)",
    /* 262 */ "-5:re.se.ve.ve",
    /* 263 */ "-5:re.se.ie.fe.1(fe)",
    /* 264 */ "-5:",
    /* 265 */ "s5:",
    /* 266 */ "s5:",
    /* 267 */ "",
    /* 268 */ "s5:",
    /* 269 */ "s5:",
    /* 270 */ "s5:",
    /* 271 */ "f5:1(fe)",
    /* 272 */ "-3:re.ve.ve.id<1>.vd<-1,-1,-1>.iv.1(nv.1(nv))",
    /* 273 */ "-3:re.ve.id<1>.iv.1(nv.1(nv))",
    /* 274 */ "-5:se.se",
    /* 275 */ "-5:se",
    /* 276 */ "-5:se.se",
    /* 277 */ "-5:se.se",
    /* 278 */ "i5:se.se",
    /* 279 */ "s5:se",
    /* 280 */ "-2:ie",
    /* 281 */ "-2:fe",
    /* 282 */ "-2:fe",
    /* 283 */ "-2:fe",
    /* 284 */ "-2:fe",
    /* 285 */ "-5:1(re)",
    /* 286 */ "r5:1(id<0>.1(id<65535>.1(sd<*>.1(sd<*>))))",
    /* 287 */ "i5:ie.ve.fe.fe.se.se.ie",
    /* 288 */ "i5:ie.ve.se.se.ie",
    /* 289 */ "-5:ie.vv.fv.fv.1(iv.1(sv))",
    /* 290 */ "i5:se.1(se)",
    /* 291 */ "i5:1(se)",
    /* 292 */ "-5:se",
    /* 293 */ "-3:ve.fe.fe.fe",
    /* 294 */ "-3:re",
    /* 295 */ "-3:re.ve.ve.fe.fe.1(id<1>).1(id<1>)",
    /* 296 */ "i5:ie.ve.fe.fe.fe.se.1(se.2(ie))",
    /* 297 */ "v5:re",
    /* 298 */ "v5:re",
    /* 299 */ "i5:se",
    /* 300 */ "-5:se.se.3(se)",
    /* 301 */ "-5:se",
    /* 302 */ "-3:ie.fe.fe.fe.fe.fe.fe.fe.fe.fe.fe.fe.fe.fe",
    /* 303 */ "-3:ie.ve.1(ve.fe.fe)",
    /* 304 */ "-3:1(id<0>.1(id<0>))",
    /* 305 */ "-5:ie.ie.ie.ie",
    /* 306 */ "-3:ie.1(fd<100.0>)",
    /* 307 */ "-3:ie",
    /* 308 */ "-3:re.se.se.se",
    /* 309 */ "-3:re.fe.1(id<1>).1(vd<0,0,0>)",
    /* 310 */ "-5:",
    /* 311 */ "-3:re.re.1(id<1>).1(vd<0,0,0>)",
    /* 312 */ "-3:re.re.1(id<1>).1(id<1>)",
    /* 313 */ "s5:se",
}};

// Position i holds group i + 1, which st_catalogue_group undoes by subtracting 1. The spans refer
// to the static tables above and copy no rows.
constexpr std::array<std::span<const CatalogueRow>, ST_CATALOGUE_GROUPS> kGroups{
    kGroup1, kGroup2, kGroup3, kGroup4};

// Enters the rows of one group in table order and stops at the first nonzero status. A group
// number outside the range gives an empty span, so the loop does nothing and the result is 0, the
// same as for success.
Status enter_group(int group) {
  for (const CatalogueRow& row : st_catalogue_group(group)) {
    // Names are NUL-terminated literals of the tables above.
    if (Status s = st_new_routine(row.name.data(), row.cls, row.flags, row.routine_class, row.number);
        s != 0) {
      // Rows entered before the failing one are not taken back here. st_init hands the status on
      // at once, so the built-in scope is then incomplete.
      return s;
    }
  }
  // Reached when no row failed, so 0 tells st_init that it may go on to the step whose addresses
  // follow this group.
  return 0;
}

// A 12-byte descriptor with bounds 0; yields its negated address.
Status shared_descriptor(std::int32_t size, TypeKind kind, PmAddress& global) {
  // Receives the positive PM address from pm_alloc. It is kept apart from `global`, which gets the
  // negated form once the descriptor is complete.
  PmAddress d = 0;
  // A failed allocation leaves `global` untouched. During st_init that means it still has the 0
  // set at the start, not an address from an earlier run.
  if (Status s = pm_alloc(TYPE_DESCRIPTOR_SIZE, d); s != 0) return s;
  // PM is addressed by number, so the address has to be turned into a pointer before bytes can be
  // written. This can fail separately from the allocation, hence the second check.
  std::uint8_t* p = pm_ptr(d);
  if (p == nullptr) return -4;  // PM0034 already pushed
  // The 12 bytes of the descriptor are rounded up to the allocator's next multiple of 8, which is
  // 16, so clearing 16 stays within the block. It also sets the bounds to 0. It has to come before
  // the two writes below, which it would otherwise wipe out.
  std::memset(p, 0, 16);  // the descriptor and its rounding
  // Size and kind are the two fields that differ between the shared types; the rest of the
  // descriptor keeps the zeros just written.
  pm_put_i32(p, TYPE_SIZE, size);
  pm_put_u8(p, TYPE_KIND, static_cast<std::uint8_t>(kind));
  // Set last, after the descriptor is filled in, so a nonzero value in `cat` refers to a finished
  // type. The minus sign is the form in which types are passed on: st_init gives these values
  // unchanged to st_new_var and, as element types, to st_array_type.
  global = -d;
  return 0;
}

// An array type of the built-in scope; yields its negated address.
Status builtin_array(std::int16_t high, std::int16_t low, PmAddress element, PmAddress& global) {
  // As in shared_descriptor, the positive address stays local and the caller gets its negation.
  PmAddress d = 0;
  // The high bound comes before the low one, here and in st_array_type. Swapping them would go
  // unnoticed by the compiler, since both are 16-bit integers: (4, 1) means 1..4.
  if (Status s = st_array_type(high, low, element, d); s != 0) return s;
  // The result can serve directly as the element of the next array, which is how the matrix is
  // built from its row type.
  global = -d;
  return 0;
}

// Predefined open arrays: low bound 10, high bound 0.
constexpr std::int16_t OPEN_LOW = 10;
// With the low bound above the high one, the pair cannot be read as an ordinary range: the usual
// count, high - low + 1, would give 0 - 10 + 1 = -9. The matrix and its rows, with bounds 1..4,
// never have this pair.
constexpr std::int16_t OPEN_HIGH = 0;

}  // namespace

// A read-only view of the member in `cat`: other code sees each new value that st_init stores but
// cannot write it through this name. Before st_init it reads 0, and a copy taken then stays 0, so
// read the reference again after initialisation.
const PmAddress& st_type_int = cat.type_int;
const PmAddress& st_type_float = cat.type_float;
const PmAddress& st_type_string = cat.type_string;
const PmAddress& st_type_vector = cat.type_vector;
const PmAddress& st_type_ref = cat.type_ref;
const PmAddress& st_type_file = cat.type_file;
const PmAddress& st_type_bool = cat.type_bool;
// Refers to the outer array type. To get at the row type, follow the element of this type; no
// public name is bound to it.
const PmAddress& st_type_matrix = cat.type_matrix;
const PmAddress& st_type_open_matrix_array = cat.type_open_matrix_array;
const PmAddress& st_type_open_float_array = cat.type_open_float_array;
const PmAddress& st_type_open_ref_array = cat.type_open_ref_array;
// This type and the open string array are made after group 3, unlike the three open arrays above,
// which precede it. If st_init fails within group 3, these two therefore still read 0 while the
// other three are already set.
const PmAddress& st_type_open_vector_array = cat.type_open_vector_array;
const PmAddress& st_type_open_string_array = cat.type_open_string_array;

// Groups count from 1, as in st_init. Zero, negative and too large numbers give an empty span, so
// a caller can loop over the result without a check of its own.
std::span<const CatalogueRow> st_catalogue_group(int group) {
  if (group < 1 || group > ST_CATALOGUE_GROUPS) return {};
  // The span points into a constant table with static lifetime, so it may be kept. For group 1 the
  // index is 0, which gives kGroup1.
  return kGroups[group - 1];
}

// Takes the routine number of a catalogue row, not the row's position. Number 17 gives
// "-5:re.24(re)" for both COMP and CUR_COMP, which share it. A number out of range gives an empty
// string, just as the unused numbers 0, 22 and 267 do, so an empty result does not tell the two
// cases apart.
std::string_view st_signature(int number) {
  if (number < 0 || number >= ST_SIGNATURE_COUNT) return "";
  // The view refers to a string literal, so it stays valid for the whole run and can be kept
  // without copying.
  return kSignatures[number];
}

// Builds the built-in scope in one fixed sequence: group 1, the seven shared descriptors, INPUT
// and OUTPUT, group 2, the matrix and three open arrays, group 3, two more open arrays, PI and
// group 4. Besides fixing the addresses, the sequence meets the dependencies, since a type must
// exist before a variable or an array uses it. The first nonzero status ends the work and is
// returned; nothing done up to then is undone here, and types not yet reached read 0.
Status st_init() {
  // Clears the addresses of an earlier run. Without this, a second run that failed halfway would
  // leave old addresses behind for types it had not made again.
  cat = CatalogueState{};
  // Has to come before the first st_new_routine, so that group 1 and what follows land in the
  // built-in scope.
  st_begin_builtin_scope();

  // Possible before any type exists because the rows carry no type address: a routine's parameter
  // and result types are found through its number in kSignatures.
  if (Status s = enter_group(1); s != 0) return s;

  // The reference member ties each descriptor to its field in `cat`. The array below is const, yet
  // the fields can still be written, because a const object does not make the target of its
  // reference member const.
  struct Shared {
    std::int32_t size;
    TypeKind kind;
    PmAddress& global;
  };
  // The order here is the order of allocation and differs from the order of the fields in
  // CatalogueState: STRING comes third there but sixth here. Sorting this list to match would move
  // the descriptors. Each one takes 16 bytes after rounding, so the seven use 112 bytes.
  const std::array<Shared, 7> shared{{
      {4, TypeKind::INT, cat.type_int},
      {8, TypeKind::FLOAT, cat.type_float},
      {24, TypeKind::VECTOR, cat.type_vector},
      {80, TypeKind::REF, cat.type_ref},
      {16, TypeKind::FILE, cat.type_file},
      {0, TypeKind::STRING, cat.type_string},
      {4, TypeKind::BOOL, cat.type_bool},
  }};
  // Runs through the list front to back, one allocation per element, so a new shared type put
  // anywhere in the list would shift whatever is allocated after it.
  for (const Shared& d : shared) {
    // Passes d.global on by reference, so the callee writes straight into `cat`. If, say, FILE
    // failed, INT to REF would be set while FILE, STRING and BOOL still read 0.
    if (Status s = shared_descriptor(d.size, d.kind, d.global); s != 0) return s;
  }

  // Takes the entry address that st_new_var yields. The three variables made here share it in
  // turn, and nothing below reads it: later steps depend on the status alone.
  PmAddress entry = 0;
  // st_type_file is read at this moment through its reference, so the loop above must have run;
  // before it, the variable would get 0 as its type. The variable's own address is a fixed
  // constant, not one allocated here.
  if (Status s = st_new_var("INPUT", st_type_file, VarKind::PREDEFINED, ST_INPUT_ADDRESS, 0, entry);
      s != 0) {
    return s;
  }
  // Same type and kind as INPUT, with a fixed address of its own. It overwrites `entry`, which is
  // harmless because the earlier value is no longer needed.
  if (Status s = st_new_var("OUTPUT", st_type_file, VarKind::PREDEFINED, ST_OUTPUT_ADDRESS, 0, entry);
      s != 0) {
    return s;
  }

  // Stands between the file variables and the matrix types. The two rows depend on neither, so
  // their place is a matter of addresses alone and the compiler would not notice a move.
  if (Status s = enter_group(2); s != 0) return s;

  // Local because its one use is as the element of the matrix in the next steps. Like the values
  // in `cat`, it is a negated address.
  PmAddress row = 0;  // ARR 1..4 OF FLOAT, the matrix's row type
  // Needs st_type_float from the shared descriptors. The arguments read high, low: 4 and 1 stand
  // for 1..4.
  if (Status s = builtin_array(4, 1, st_type_float, row); s != 0) return s;
  // Four rows of four FLOATs make 16 numbers, which at the size of 8 given for FLOAT is 128 bytes
  // of data. The row type must be finished first, since its address becomes the element type here.
  if (Status s = builtin_array(4, 1, row, cat.type_matrix); s != 0) return s;
  // Comes after the matrix because st_type_matrix is a live reference: one step earlier it would
  // still read 0 and the array would get no valid element type.
  if (Status s = builtin_array(OPEN_HIGH, OPEN_LOW, st_type_matrix, cat.type_open_matrix_array); s != 0) return s;
  if (Status s = builtin_array(OPEN_HIGH, OPEN_LOW, st_type_float, cat.type_open_float_array); s != 0) return s;
  if (Status s = builtin_array(OPEN_HIGH, OPEN_LOW, st_type_ref, cat.type_open_ref_array); s != 0) return s;

  // By far the largest group. The three open arrays above come before it and the two below after
  // it, so joining the five into one block would change the addresses of these rows.
  if (Status s = enter_group(3); s != 0) return s;

  // The VECTOR and STRING descriptors have existed since the shared loop, so this step and the
  // next could run earlier as far as types go. Their place after group 3 matters for the
  // addresses.
  if (Status s = builtin_array(OPEN_HIGH, OPEN_LOW, st_type_vector, cat.type_open_vector_array); s != 0) return s;
  if (Status s = builtin_array(OPEN_HIGH, OPEN_LOW, st_type_string, cat.type_open_string_array); s != 0) return s;

  // A variable in the symbol table, not a literal: it has type FLOAT and a fixed address, like
  // INPUT and OUTPUT.
  if (Status s = st_new_var("PI", st_type_float, VarKind::PREDEFINED, ST_PI_ADDRESS, 0, entry); s != 0) return s;

  // The status of the last group is the status of the whole, so 0 here means that every step
  // before it succeeded as well.
  return enter_group(4);
}

namespace {

// Every parameter is accepted in a DRAWING module; the text attributes and
// dimension attributes have no meaning in a 3D module.
constexpr std::array<NamedParamRow, 25> NAMED_PARAMS{{
    {"PEN", 1, NP_INT, true},       {"LEVEL", 2, NP_INT, true},
    {"LFONT", 3, NP_INT, true},     {"AFONT", 4, NP_INT, true},
    {"LDASHL", 5, NP_FLOAT, true},  {"ADASHL", 6, NP_FLOAT, true},
    {"TSIZE", 7, NP_FLOAT, false},  {"TWIDTH", 8, NP_FLOAT, false},
    {"TSLANT", 9, NP_FLOAT, false}, {"DTSIZ", 10, NP_FLOAT, false},
    {"DASIZ", 11, NP_FLOAT, false}, {"DNDIG", 12, NP_INT, false},
    {"DAUTO", 13, NP_INT, false},   {"XFONT", 14, NP_INT, false},
    {"XDASHL", 15, NP_FLOAT, false}, {"BLANK", 16, NP_INT, true},
    {"HIT", 17, NP_INT, true},      {"SAVE", 18, NP_INT, true},
    {"CFONT", 19, NP_INT, true},    {"CDASHL", 20, NP_FLOAT, true},
    {"TFONT", 21, NP_INT, false},   {"SFONT", 22, NP_INT, true},
    {"SDASHL", 23, NP_FLOAT, true}, {"NULINES", 24, NP_INT, true},
    {"NVLINES", 25, NP_INT, true},
}};

// Turns a parameter code into its place in a 32-bit mask, for example code 5 (LDASHL) into 32. The
// codes run from 1 to 25, so bit 0 stays free. A code of 32 or more would be an undefined shift
// and would call for a wider mask type.
constexpr std::uint32_t bit(int code) { return std::uint32_t{1} << code; }

// PEN, LEVEL, BLANK, HIT and SAVE go with every routine.
constexpr std::uint32_t UNIVERSAL = bit(1) | bit(2) | bit(16) | bit(17) | bit(18);

// Routines that accept only some of the other parameters.
struct RestrictionGroup {
  // A shorter list is filled up with zeros by the initialiser, and the loop that builds
  // MASK_BY_ROUTINE skips those. Since 0 is no catalogue number, padding cannot be mistaken for a
  // routine.
  std::array<std::int16_t, 8> routines;  // catalogue numbers; 0 pads
  // Bits made with bit(code). A value of 0 does not forbid everything: the five universal
  // parameters are added when the mask is built.
  std::uint32_t accepted;                // besides UNIVERSAL
};

// A routine named in none of these groups accepts every parameter, so leaving out a new routine
// makes it unrestricted, not closed. The curve group already fills its eight places; a ninth
// number needs a larger array. Because masks go by number, the entry 17 there covers both COMP and
// CUR_COMP.
constexpr std::array<RestrictionGroup, 9> RESTRICTIONS{{
    {{1, 2}, 0},                                          // points
    {{3, 5, 6, 7, 8}, bit(3) | bit(5)},                   // lines: LFONT LDASHL
    {{9, 10, 11, 12, 13}, bit(4) | bit(6)},               // arcs: AFONT ADASHL
    {{14, 15, 16, 17, 202, 204, 206, 207}, bit(19) | bit(20)},  // curves
    {{18}, bit(14) | bit(15)},                            // hatch: XFONT XDASHL
    {{21}, bit(7) | bit(8) | bit(9) | bit(21)},           // text
    {{23, 24, 61, 113, 188}, 0},                          // csys, group, ...
    {{25, 26, 27, 28}, bit(10) | bit(11) | bit(12) | bit(13)},  // dimensions
    {{217}, bit(22) | bit(23) | bit(24) | bit(25)},       // surfaces
}};

}  // namespace

// Gives the whole table, in code order without gaps: the row for code c is at index c - 1, so
// XFONT with code 14 is at 13. The table is constant and static, so the span stays valid.
std::span<const NamedParamRow> st_named_params() { return NAMED_PARAMS; }

// The named parameters each routine number accepts, from the groups (the
// first group naming a routine counts): every statement with named
// parameters asks.
constexpr std::size_t MASKED_ROUTINES = 1024;
// Computed at compile time, so a lookup costs one array access instead of a search through the
// groups. The table takes 1024 times 4 bytes, 4 KB, and leaves room above the highest catalogue
// number, 313. An index error in the lambda would stop the compilation.
constexpr auto MASK_BY_ROUTINE = [] {
  std::array<std::uint32_t, MASKED_ROUTINES> mask{};
  // All ones is the starting value and means "accepts everything". It also sets bits that belong
  // to no parameter, such as 0 and 26 to 31, so the number of set bits says nothing about how many
  // parameters are accepted.
  mask.fill(~std::uint32_t{0});
  // Marks the numbers already given a mask, which is what makes the first group win if a number is
  // listed twice; without it the last one would overwrite the others.
  std::array<bool, MASKED_ROUTINES> set{};
  for (const RestrictionGroup& group : RESTRICTIONS) {
    for (std::int16_t n : group.routines) {
      // The order of the tests matters: padding and negative numbers drop out first, then numbers
      // beyond the table, and only then is n used as an index into `set`.
      if (n <= 0 || static_cast<std::size_t>(n) >= MASKED_ROUTINES || set[n]) continue;
      // For LIN_ANG, number 5: the universal bits 1, 2, 16, 17 and 18 add up to 458758, bits 3 and
      // 5 add 40, so the mask is 458798. This replaces the all-ones default instead of being
      // combined with it, which would restrict nothing.
      mask[n] = UNIVERSAL | group.accepted;
      set[n] = true;
    }
  }
  return mask;
}();

// The result has bit(code) set for each parameter code the routine accepts. Numbers the table does
// not hold, from 1024 up or not positive, give all ones, the same answer as for a routine without
// restrictions, so this call cannot show whether a number is valid.
std::uint32_t st_named_param_mask(std::int16_t number) {
  if (number <= 0 || static_cast<std::size_t>(number) >= MASKED_ROUTINES) return ~std::uint32_t{0};
  // The range test above comes first because a negative number cast to size_t would become a huge
  // index.
  return MASK_BY_ROUTINE[static_cast<std::size_t>(number)];
}

// Takes a non-null, zero-terminated name, since its first character is read without a check. An
// empty name gives '\0' as first letter, which no row has, so the result is nullptr. A hit points
// into the static table and stays valid.
const NamedParamRow* st_find_named_param(const char* name) {
  // The names are upper-case ASCII: a first letter that does not fold to
  // theirs rules a row out before the whole comparison.
  const char c = name[0];
  // Folds by hand over a..z, so the locale has no influence and other characters pass unchanged.
  // For "tsize" the letter becomes 'T', which leaves TSIZE, TWIDTH, TSLANT and TFONT as
  // candidates.
  const char first = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const NamedParamRow& row : NAMED_PARAMS) {
    // The letter test stands first so that && skips the call for most rows: "LDASHL" is compared
    // with LEVEL and LFONT before its own row matches. The pointer from data() can be passed on
    // because the names are zero-terminated literals. Returning the address is sound because `row`
    // is a reference into the table, not a copy.
    if (row.name[0] == first && st_name_compare(name, row.name.data()) == 0) return &row;
  }
  // The answer for a name that is no named parameter; callers have to test for it before using the
  // row.
  return nullptr;
}

}  // namespace rzl
