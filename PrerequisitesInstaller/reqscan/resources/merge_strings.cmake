# Writes the string table of Reqscan: setup's table (BASE) with every entry whose id
# OVERRIDES also names replaced by that entry. Run as cmake -DBASE=.. -DOVERRIDES=..
# -DOUTPUT=.. -P merge_strings.cmake. The base is handled as one text (its entries may
# hold semicolons, which CMake lists would split).
file(STRINGS "${OVERRIDES}" override_lines REGEX "^RUVUVARA_STRING\\([0-9]+,")
file(READ "${BASE}" content)
foreach(line IN LISTS override_lines)
  string(REGEX MATCH "^RUVUVARA_STRING\\([0-9]+," prefix "${line}")
  string(FIND "${content}" "\n${prefix}" start)
  if(start EQUAL -1)
    string(APPEND content "${line}\n")
    continue()
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${content}" ${start} -1 rest)
  string(FIND "${rest}" "\n" length)
  string(SUBSTRING "${content}" 0 ${start} before)
  string(SUBSTRING "${rest}" ${length} -1 after)
  set(content "${before}${line}${after}")
endforeach()
file(WRITE "${OUTPUT}.tmp" "/* Generated from setup's string table and the overrides of Reqscan. */\n${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
