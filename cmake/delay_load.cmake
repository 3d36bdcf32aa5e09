# ruvuvara_delay_load(<target> <dll>...)
#
# Links every function of the named system libraries into <target> as delay-load
# imports: a library is then not mapped when the program starts, only on the first call
# of one of its functions (after the program has restricted its DLL search path to the
# system folder), and not at all when no call comes. This keeps a library of that name
# planted beside the program or in its working folder from ever running, also for
# libraries that are no KnownDLL, such as comctl32.dll.
#
# The functions are all those of the tool chain's import library for <dll>, so no list
# of used functions has to be kept up to date. A library the target uses but does not
# name here stays a load-time import, which scripts/check-shipped-build refuses for the
# shipped programs.
#
# dlltool's x86_64 thunk saves only the integer argument registers while it resolves a
# function: in the 64-bit build the first call of a function with floating-point
# arguments may find them overwritten. None of the functions the port calls takes any.
#
# The delay-load libraries are written once per build folder and shared by every target
# that names them. The call comes after the target names the libraries whose code uses
# the functions: the linker then finds the functions here before it reaches the plain
# import libraries those name.
set(RUVUVARA_DELAY_LOAD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/delay_load_library.cmake)

function(ruvuvara_delay_load target)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(symbol_prefix "_")  # i686 symbols carry a leading underscore; the DLL's names do not
  else()
    set(symbol_prefix "")
  endif()
  foreach(dll IN LISTS ARGN)
    string(TOLOWER "${dll}" dll)
    string(REGEX REPLACE "\\.dll$" "" base "${dll}")
    set(library ${CMAKE_BINARY_DIR}/delay_load/lib${base}_delay.a)
    if(NOT TARGET ruvuvara_${base}_delay)
      execute_process(
        COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${base}.a
        OUTPUT_VARIABLE import_library
        OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT IS_ABSOLUTE "${import_library}" OR NOT EXISTS "${import_library}")
        message(FATAL_ERROR "The tool chain has no import library for ${dll} (lib${base}.a)")
      endif()
      add_custom_command(
        OUTPUT ${library}
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL} -DDLL=${dll}
                -DIMPORT_LIBRARY=${import_library} -DSYMBOL_PREFIX=${symbol_prefix} -DOUTPUT=${library}
                -P ${RUVUVARA_DELAY_LOAD_SCRIPT}
        DEPENDS ${import_library} ${RUVUVARA_DELAY_LOAD_SCRIPT}
        COMMENT "Writing the delay-load library of ${dll}"
        VERBATIM)
      add_custom_target(ruvuvara_${base}_delay DEPENDS ${library})
    endif()
    add_dependencies(${target} ruvuvara_${base}_delay)
    target_link_libraries(${target} PRIVATE ${library})
  endforeach()
  target_link_libraries(${target} PRIVATE delayimp)
endfunction()
