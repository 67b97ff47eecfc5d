// The interface of an object module as rzlobj info --json gives it.
#include "objtool/info_json.h"

#include "base/encoding.h"
#include "eval/value.h"

namespace rzl {

namespace {

// The modules a module places: identity and name (null when the name is
// computed when placed), in the order of the tree.
nlohmann::json places_json(const std::vector<PartCall>& places) {
  // Made an array explicitly, since a default json value is null and a module that places nothing
  // must give [].
  nlohmann::json list = nlohmann::json::array();
  for (const PartCall& call : places)
    list.push_back({{"id", call.identity},
                    {"module", call.module.empty() ? nlohmann::json(nullptr) : nlohmann::json(sy_text_as_utf8(call.module))},
                    {"arguments", call.args.size()}});
  return list;
}

}  // namespace

nlohmann::json obj_info_json(const std::string& path, const ObjInfo& info, const std::vector<PartCall>& places) {
  using nlohmann::json;
  // An explicit array for the same reason: no parameters give [] and not null.
  json params = json::array();
  for (const ObjParam& p : info.params) {
    // The default starts as null and is replaced below only if the parameter has one. Texts are
    // converted because JSON strings must be UTF-8.
    json param = {{"name", sy_text_as_utf8(p.name)}, {"type", p.type}, {"by_reference", p.by_reference},
                  {"prompt", sy_text_as_utf8(p.prompt)}, {"default", nullptr}};
    // Tag 0 means that there is no default, which keeps it apart from a default of 0 or an empty
    // string.
    if (p.default_tag != 0) {
      json value;
      switch (p.default_tag) {
        case VAL_INT: value = p.default_int; break;
        // A single real is held as the first element of the list, and at throws if the list is
        // empty.
        case VAL_FLOAT: value = p.default_reals.at(0); break;
        case VAL_STRING: value = sy_text_as_utf8(p.default_string); break;
        case VAL_VECTOR: value = p.default_reals; break;
        default:
          // Tags not named above are written as reference pairs: (12, 1) and (5, 2) give
          // [[12,1],[5,2]].
          value = json::array();
          for (auto [first, second] : p.default_ref) value.push_back({first, second});
      }
      // Gives the default both as text and as a typed JSON value.
      param["default"] = {{"text", sy_text_as_utf8(p.default_text)}, {"value", value}};
    }
    params.push_back(param);
  }
  // The level is made a string of one character first, because the library would store a plain
  // char as a number.
  return {{"file", sy_text_as_utf8(path)},
          {"module", sy_text_as_utf8(info.name)},
          {"type", obj_type_word(info.type)},
          {"attribute", obj_attribute_word(info.attribute)},
          {"highest_id", info.highest_id},
          {"data_size", info.data_size},
          {"compiler", {{"version", info.version}, {"revision", info.revision},
                        {"level", sy_text_as_utf8(std::string(1, info.level))}}},
          {"platform", {{"name", sy_text_as_utf8(info.platform)}, {"major", sy_text_as_utf8(info.platform_major)},
                        {"minor", sy_text_as_utf8(info.platform_minor)}}},
          {"parameters", params},
          {"places", places_json(places)}};
}

}  // namespace rzl
