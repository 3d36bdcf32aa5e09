#include "reqscan_string_table.h"

std::map<std::uint32_t, os::Text> ReqscanStringTable() {
  return {
#define RUVUVARA_STRING(id, text) {id, L##text},
#include "reqscan_strings.def"
#undef RUVUVARA_STRING
  };
}
