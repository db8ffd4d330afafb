# The programs' own modules: parts only some runs need, each loaded when one does, from
# lib/zeduduza/NAME.so (the same path relative to the programs in the build tree as under the
# install prefix). Only a module's entry is exported; what it takes from the archives stays its
# own. Every symbol is found at link time; but clang's sanitizer and fuzzer runtimes live in
# the program alone, and the module finds them there when it is loaded.
file(RELATIVE_PATH ZDZ_MODULE_DIR_FROM_BIN /p/${CMAKE_INSTALL_BINDIR} /p/${CMAKE_INSTALL_LIBDIR}/zeduduza)
set(ZDZ_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zeduduza)
cmake_path(SET ZDZ_MODULE_BUILD_DIR NORMALIZE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${ZDZ_MODULE_DIR_FROM_BIN})

function(zdz_add_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ZDZ_MODULE_BUILD_DIR}
                                           CXX_VISIBILITY_PRESET hidden)
  target_link_options(${name} PRIVATE LINKER:-O1 LINKER:--as-needed LINKER:--exclude-libs,ALL)
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (ZDZ_FUZZ OR ZDZ_SANITIZE)))
    target_link_options(${name} PRIVATE LINKER:-z,defs)
  endif()
endfunction()
