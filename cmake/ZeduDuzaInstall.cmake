# What `cmake --install` puts under the prefix: the library (the components inside it), its
# public headers under include/zeduduza/, the CMake package and pkg-config file an
# outside agent finds them by, the agent and the emulator with their manual pages and the
# agent's bash completion.
# Included from the top-level list once every target exists.

include(CMakePackageConfigHelpers)

# Every target of this project a target reaches through its link lists (what it links and
# what its users link with it), each before the ones it reaches.
function(zdz_reached target out)
  set(seen ${${out}})
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(dep IN LISTS links interface)
    # A static or object library's private links come as $<LINK_ONLY:dep>; link lists also
    # hold other generator expressions and directory markers beside target names.
    string(REGEX REPLACE "^\\$<LINK_ONLY:([^$<>]*)>$" "\\1" dep "${dep}")
    if(dep MATCHES "^\\$<|^::@" OR NOT TARGET ${dep} OR dep IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${dep} IMPORTED)
    get_target_property(aliased ${dep} ALIASED_TARGET)
    if(NOT imported AND NOT aliased)
      list(APPEND seen ${dep})
      zdz_reached(${dep} seen)
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The shared libraries of this project among them: the ones loaded with the target, so they
# are installed with it. Object and static libraries are inside it already.
function(zdz_shared_reached target out)
  set(reached "")
  zdz_reached(${target} reached)
  set(shared "")
  foreach(lib IN LISTS reached)
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND shared ${lib})
    endif()
  endforeach()
  set(${out} ${shared} PARENT_SCOPE)
endfunction()

# Exported: the library and what it loads, in the order a link line names them.
zdz_shared_reached(ZeduDuzaTarlo_shared ZDZ_LOADED)
set(ZDZ_EXPORTED ZeduDuzaTarlo_shared ${ZDZ_LOADED})
set(ZDZ_PROGRAMS zeduduza-agent zeduduza-emulator)
# The programs link the library's archive; what shared libraries of ours they still load
# are installed beside the library, not exported.
set(ZDZ_PROGRAM_LIBRARIES "")
foreach(program IN LISTS ZDZ_PROGRAMS)
  zdz_shared_reached(${program} loaded)
  foreach(lib IN LISTS loaded)
    if(NOT lib IN_LIST ZDZ_EXPORTED AND NOT lib IN_LIST ZDZ_PROGRAM_LIBRARIES)
      list(APPEND ZDZ_PROGRAM_LIBRARIES ${lib})
    endif()
  endforeach()
  if(loaded)
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
endforeach()

# Only the public headers (cmake/ZeduDuzaPublicHeaders.cmake), each as
# include/zeduduza/DIR/File.h: an outside agent has include/ on its path and nothing else.
set(ZDZ_INCLUDE_ROOT ${CMAKE_INSTALL_INCLUDEDIR}/zeduduza)

foreach(lib IN LISTS ZDZ_EXPORTED ZDZ_PROGRAM_LIBRARIES)
  set_target_properties(${lib} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    # Installed side by side: each finds the others next to itself.
    INSTALL_RPATH "$ORIGIN")
endforeach()
# The headers use C++20 (span, starts_with): an outside agent is built in it too.
target_compile_features(ZeduDuzaTarlo_shared INTERFACE cxx_std_20)

install(TARGETS ${ZDZ_EXPORTED}
  EXPORT ZeduDuzaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${ZDZ_PROGRAMS} ${ZDZ_PROGRAM_LIBRARIES}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The programs' modules, where they look for them (cmake/ZeduDuzaModules.cmake).
install(TARGETS zeduduza-ical zeduduza-serve LIBRARY DESTINATION ${ZDZ_MODULE_INSTALL_DIR})

foreach(header IN LISTS ZDZ_PUBLIC_HEADERS)
  get_filename_component(dir ${header} DIRECTORY)
  get_filename_component(dir ${dir} NAME)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${ZDZ_INCLUDE_ROOT}/${dir})
endforeach()

# The sample handsets, for trying the installed emulator.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/emulator/fixtures/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zeduduza/fixtures FILES_MATCHING PATTERN "*.json")

# The programs' manual pages, and the agent's completion where bash-completion looks for it
# by the command's name.
install(FILES ${PROJECT_SOURCE_DIR}/doc/zeduduza-agent.1 ${PROJECT_SOURCE_DIR}/doc/zeduduza-emulator.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/zeduduza-agent.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zeduduza-agent)

# find_package(ZeduDuza): ZeduDuza::ZeduDuzaTarlo and the components behind it.
set(ZDZ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZeduDuza)
install(EXPORT ZeduDuzaTargets NAMESPACE ZeduDuza:: DESTINATION ${ZDZ_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZeduDuzaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/ZeduDuzaConfig.cmake INSTALL_DESTINATION ${ZDZ_CMAKE_DIR})
# A 0.x library promises what its .so.0 name promises: the same major version links.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/ZeduDuzaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/ZeduDuzaConfig.cmake
              ${PROJECT_BINARY_DIR}/package/ZeduDuzaConfigVersion.cmake
        DESTINATION ${ZDZ_CMAKE_DIR})

# zeduduza.pc: the prefix is found from the file's own place, so any --prefix given at
# install time holds.
set(ZDZ_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZDZ_PC_TO_PREFIX /prefix/${ZDZ_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" ZDZ_PC_TO_PREFIX "${ZDZ_PC_TO_PREFIX}")
set(ZDZ_PC_LIBS "")
foreach(lib IN LISTS ZDZ_EXPORTED)
  get_target_property(name ${lib} OUTPUT_NAME)
  if(NOT name)
    set(name ${lib})
  endif()
  string(APPEND ZDZ_PC_LIBS " -l${name}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zeduduza.pc.in ${PROJECT_BINARY_DIR}/package/zeduduza.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/zeduduza.pc DESTINATION ${ZDZ_PC_DIR})
