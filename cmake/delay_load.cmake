# ruvuvara_delay_load(<target> <dll> <function>...)
#
# Links the named functions of the system library <dll> into <target> as delay-load
# imports: the library is then not mapped when the program starts, only on the first
# call (after the program has restricted its DLL search path), and not at all when the
# call never comes. For libraries that are no KnownDLL, such as comctl32.dll, this keeps
# a copy planted beside the program from ever running. Each function is given with its
# i686 decoration (Name@bytes of arguments), which the x86_64 build drops.
function(ruvuvara_delay_load target dll)
  string(REGEX REPLACE "\\.dll$" "" base "${dll}")
  set(definitions "LIBRARY ${dll}\nEXPORTS\n")
  foreach(function IN LISTS ARGN)
    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "@[0-9]+$" "" function "${function}")
    endif()
    string(APPEND definitions "${function}\n")
  endforeach()
  set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_${base}_delay.def)
  set(library ${CMAKE_CURRENT_BINARY_DIR}/lib${target}_${base}_delay.a)
  file(CONFIGURE OUTPUT ${def_file} CONTENT "${definitions}")
  add_custom_command(
    OUTPUT ${library}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def_file} --output-delaylib ${library}
    DEPENDS ${def_file}
    VERBATIM)
  add_custom_target(${target}_${base}_delay DEPENDS ${library})
  add_dependencies(${target} ${target}_${base}_delay)
  # Called after the target names the libraries that use the functions: the linker
  # then finds them here before it reaches the plain import library those name.
  target_link_libraries(${target} PRIVATE ${library} delayimp)
endfunction()
