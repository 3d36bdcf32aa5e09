# Writes the delay-load library of one system DLL (run by ruvuvara_delay_load with
# cmake -P): every function the tool chain's import library IMPORT_LIBRARY holds for DLL,
# as a module-definition file that DLLTOOL turns into a delay-load library at OUTPUT.
#
# A function shows in the import library as a code stub (nm type T) beside its __imp_
# pointer; data exports have the pointer only and cannot be delay-loaded. SYMBOL_PREFIX
# is the leading underscore of i686 symbols, which the DLL's names lack; the stdcall
# decoration (@bytes) stays, and dlltool drops it from the name looked up in the DLL.
foreach(variable NM DLLTOOL DLL IMPORT_LIBRARY OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "delay_load_library.cmake needs -D${variable}=...")
  endif()
endforeach()

execute_process(
  COMMAND ${NM} --defined-only ${IMPORT_LIBRARY}
  OUTPUT_VARIABLE symbols
  RESULT_VARIABLE result
  ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${IMPORT_LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ T ${SYMBOL_PREFIX}[^\n]+" stubs "${symbols}")
set(functions)
foreach(stub IN LISTS stubs)
  string(REGEX REPLACE "^[0-9a-fA-F]+ T ${SYMBOL_PREFIX}" "" name "${stub}")
  list(APPEND functions "${name}")
endforeach()
list(REMOVE_DUPLICATES functions)
list(SORT functions)
list(LENGTH functions count)
if(count EQUAL 0)
  message(FATAL_ERROR "${IMPORT_LIBRARY} names no function of ${DLL}")
endif()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
get_filename_component(stem "${OUTPUT}" NAME_WE)
file(MAKE_DIRECTORY "${folder}")
set(definitions "${folder}/${stem}.def")
list(JOIN functions "\n" exports)
file(WRITE "${definitions}" "LIBRARY ${DLL}\nEXPORTS\n${exports}\n")
file(REMOVE "${OUTPUT}")
execute_process(
  COMMAND ${DLLTOOL} --input-def ${definitions} --output-delaylib ${OUTPUT}
  WORKING_DIRECTORY ${folder}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "${DLLTOOL} could not write ${OUTPUT}")
endif()
