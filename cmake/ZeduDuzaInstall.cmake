# What `cmake --install` puts under the prefix: the library and the components it runs on,
# their public headers under include/zeduduza/, the CMake package and pkg-config file an
# outside agent finds them by, the agent and the emulator with their manual pages and the
# agent's bash completion.
# Included from the top-level list once every target exists.

include(CMakePackageConfigHelpers)

# Every library of this project the library links, found from its link lists so a component
# added to them is installed and exported without edits here: what it links publicly (an
# outside agent links it too) and the shared libraries it links privately (loaded with it).
# A static library linked privately is inside it already.
function(zdz_collect_libraries target out)
  set(seen ${${out}})
  get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
  get_target_property(private ${target} LINK_LIBRARIES)
  foreach(dep IN LISTS public private)
    # Link lists also hold generator expressions and directory markers beside target names.
    if(dep MATCHES "^\\$<|^::@" OR NOT TARGET ${dep} OR dep IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${dep} IMPORTED)
    get_target_property(aliased ${dep} ALIASED_TARGET)
    get_target_property(type ${dep} TYPE)
    if(imported OR aliased OR (NOT dep IN_LIST public AND NOT type STREQUAL "SHARED_LIBRARY"))
      continue()
    endif()
    zdz_collect_libraries(${dep} seen)
  endforeach()
  # After what it uses: reversed, the list names each library before its dependencies.
  list(APPEND seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
set(ZDZ_EXPORTED "")
zdz_collect_libraries(ZeduDuzaTarlo ZDZ_EXPORTED)
list(REVERSE ZDZ_EXPORTED)
# The ones with a file (not the header-only interfaces), in the order a link line names them.
set(ZDZ_INSTALLED_LIBRARIES "")
foreach(lib IN LISTS ZDZ_EXPORTED)
  get_target_property(type ${lib} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND ZDZ_INSTALLED_LIBRARIES ${lib})
  endif()
endforeach()
set(ZDZ_PROGRAMS zeduduza-agent zeduduza-emulator)

# The shared libraries the programs load beyond those: installed beside them, not exported.
function(zdz_collect_runtime target out)
  set(seen ${${out}})
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(dep IN LISTS links interface)
    if(dep MATCHES "^\\$<|^::@" OR NOT TARGET ${dep} OR dep IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${dep} IMPORTED)
    get_target_property(aliased ${dep} ALIASED_TARGET)
    if(NOT imported AND NOT aliased)
      list(APPEND seen ${dep})
      zdz_collect_runtime(${dep} seen)
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
set(ZDZ_PROGRAM_LIBRARIES "")
foreach(program IN LISTS ZDZ_PROGRAMS)
  set(reached "")
  zdz_collect_runtime(${program} reached)
  foreach(lib IN LISTS reached)
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" AND NOT lib IN_LIST ZDZ_EXPORTED AND NOT lib IN_LIST ZDZ_PROGRAM_LIBRARIES)
      list(APPEND ZDZ_PROGRAM_LIBRARIES ${lib})
    endif()
  endforeach()
endforeach()

# Headers keep their own includes ("record/Enums.h", "framework/CString.h"), so every folder
# lands side by side under one prefix folder that nothing else on the system claims.
set(ZDZ_INCLUDE_ROOT ${CMAKE_INSTALL_INCLUDEDIR}/zeduduza)

foreach(lib IN LISTS ZDZ_INSTALLED_LIBRARIES ZDZ_PROGRAM_LIBRARIES)
  set_target_properties(${lib} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    # Installed side by side: each finds the others next to itself.
    INSTALL_RPATH "$ORIGIN")
endforeach()
# The headers use C++20 (span, starts_with): an outside agent is built in it too.
target_compile_features(ZeduDuzaTarlo PUBLIC cxx_std_20)
set_target_properties(${ZDZ_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS ${ZDZ_EXPORTED}
  EXPORT ZeduDuzaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  # <zeduduza/app/BaseApp.h> from include/, the headers' own "record/Enums.h" from include/zeduduza.
  INCLUDES DESTINATION ${ZDZ_INCLUDE_ROOT} ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ${ZDZ_PROGRAMS} ${ZDZ_PROGRAM_LIBRARIES}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Every folder of the library is public (app/, link/, db/, ..., platform/); their headers are
# globbed at install time, so a header added to one is installed without edits.
file(GLOB ZDZ_LIBRARY_FOLDERS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ZeduDuza/*)
foreach(folder IN LISTS ZDZ_LIBRARY_FOLDERS)
  if(IS_DIRECTORY ${folder})
    install(DIRECTORY ${folder} DESTINATION ${ZDZ_INCLUDE_ROOT} FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()
# Each component's include/ holds its one folder (framework/, rowset/, ...).
file(GLOB ZDZ_COMPONENT_INCLUDES LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/components/*/include)
foreach(dir IN LISTS ZDZ_COMPONENT_INCLUDES)
  install(DIRECTORY ${dir}/ DESTINATION ${ZDZ_INCLUDE_ROOT} FILES_MATCHING PATTERN "*.h")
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
foreach(lib IN LISTS ZDZ_INSTALLED_LIBRARIES)
  string(APPEND ZDZ_PC_LIBS " -l${lib}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zeduduza.pc.in ${PROJECT_BINARY_DIR}/package/zeduduza.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/zeduduza.pc DESTINATION ${ZDZ_PC_DIR})
