#include "string_table_data.h"

std::map<std::uint32_t, os::Text> SetupStringTable() {
  return {
#define RUVUVARA_STRING(id, text) {id, L##text},
#include "resources/strings.def"
#undef RUVUVARA_STRING
  };
}
