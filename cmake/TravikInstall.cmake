# Install rules: the library with its public headers and CMake package, the
# program, a relocatable pkg-config file and the man page.
#
#   cmake --install build --prefix /opt/travik
#
# gives
#   include/travik.h and the module headers beside it
#   lib/libtravik.a (libtravik.so.* with -DBUILD_SHARED_LIBS=ON)
#   lib/cmake/travik/travikConfig.cmake, travikConfigVersion.cmake, travikTargets*.cmake
#   lib/pkgconfig/travik.pc
#   bin/travik
#   share/man/man1/travik.1
#
# Every installed file refers to the others by relative paths, so the tree
# may be moved after installation.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TRAVIK_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/travik"
    CACHE STRING "Where the CMake package files are installed, relative to the prefix")
set(TRAVIK_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    CACHE STRING "Where travik.pc is installed, relative to the prefix")
mark_as_advanced(TRAVIK_INSTALL_CMAKEDIR TRAVIK_INSTALL_PKGCONFIGDIR)

# The public headers: every header in include/ (the private ones live in src/).
file(GLOB travik_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)

# A shared build carries the version in its file name and soname, and the
# installed program finds the library next to it, wherever the tree is.
get_target_property(travik_library_type travik TYPE)
if(travik_library_type STREQUAL "SHARED_LIBRARY")
  set_target_properties(travik PROPERTIES VERSION ${PROJECT_VERSION}
                                          SOVERSION ${PROJECT_VERSION_MAJOR})
  file(RELATIVE_PATH travik_bin_to_lib "/prefix/${CMAKE_INSTALL_BINDIR}"
       "/prefix/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(travik_program travik_gesture_program
                        PROPERTIES INSTALL_RPATH "$ORIGIN/${travik_bin_to_lib}")
endif()

# The target names include/ for installed use already; only headers
# installed elsewhere need their directory added.
set(travik_includes_destination "")
if(NOT CMAKE_INSTALL_INCLUDEDIR STREQUAL "include")
  set(travik_includes_destination INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()

install(TARGETS travik
  EXPORT travikTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT travik_development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT travik_runtime
          NAMELINK_COMPONENT travik_development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT travik_runtime
  ${travik_includes_destination})
install(FILES ${travik_public_headers}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT travik_development)
install(TARGETS travik_program travik_gesture_program
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT travik_runtime)

# The man pages, with the version of this build in their title lines.
foreach(page travik.1 travik-gesture.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/${page})
  file(READ ${PROJECT_SOURCE_DIR}/man/${page} travik_man_page)
  string(REGEX REPLACE "\"(travik[-a-z]*) [0-9][0-9.]*\"" "\"\\1 ${PROJECT_VERSION}\""
         travik_man_page "${travik_man_page}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/man/${page} CONTENT "${travik_man_page}" @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT travik_runtime)
endforeach()

# CMake package: find_package(travik CONFIG REQUIRED) gives travik::travik.
install(EXPORT travikTargets
  NAMESPACE travik::
  FILE travikTargets.cmake
  DESTINATION ${TRAVIK_INSTALL_CMAKEDIR} COMPONENT travik_development)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/travikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/travikConfig.cmake
  INSTALL_DESTINATION ${TRAVIK_INSTALL_CMAKEDIR}
  NO_SET_AND_CHECK_MACRO
  NO_CHECK_REQUIRED_COMPONENTS_MACRO)
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/travikConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/travikConfig.cmake
              ${PROJECT_BINARY_DIR}/travikConfigVersion.cmake
  DESTINATION ${TRAVIK_INSTALL_CMAKEDIR} COMPONENT travik_development)

# pkg-config: the prefix is found from where travik.pc lies (${pcfiledir}),
# unless the directories were given as absolute paths.
function(travik_pkgconfig_dir var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${TRAVIK_INSTALL_PKGCONFIGDIR}")
  set(TRAVIK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH travik_pc_to_prefix "/prefix/${TRAVIK_INSTALL_PKGCONFIGDIR}" "/prefix")
  string(REGEX REPLACE "/$" "" travik_pc_to_prefix "${travik_pc_to_prefix}")
  set(TRAVIK_PC_PREFIX "\${pcfiledir}/${travik_pc_to_prefix}")
endif()
travik_pkgconfig_dir(TRAVIK_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
travik_pkgconfig_dir(TRAVIK_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/travik.pc.in ${PROJECT_BINARY_DIR}/travik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/travik.pc
  DESTINATION ${TRAVIK_INSTALL_PKGCONFIGDIR} COMPONENT travik_development)
