# Installs a travik build into a scratch prefix, moves the prefix, checks the
# installed files, and builds and runs the consumer project against the moved
# copy through the CMake package and through pkg-config.
#
#   cmake -DBUILD_DIR=build -DWORK_DIR=/tmp/x -DCONSUMER_DIR=tests/package
#         -DTRAVIK_VERSION=0.1.0 [-DCXX_COMPILER=c++] [-DBUILD_TYPE=Debug]
#         [-DSANITIZE=address,undefined] [-DGENERATOR=...] -P check_install.cmake
cmake_minimum_required(VERSION 3.16)

foreach(var BUILD_DIR WORK_DIR CONSUMER_DIR TRAVIK_VERSION)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_install: ${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(staged ${WORK_DIR}/staged)
set(prefix ${WORK_DIR}/moved)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staged})
file(RENAME ${staged} ${prefix})

# What an installation holds, and what it must not: the private headers.
file(GLOB public_headers RELATIVE ${CONSUMER_DIR}/../../include ${CONSUMER_DIR}/../../include/*.h)
foreach(header travik.h ${public_headers})
  if(NOT EXISTS ${prefix}/include/${header})
    message(FATAL_ERROR "not installed: include/${header}")
  endif()
endforeach()
file(GLOB_RECURSE private_headers ${prefix}/alloc.h ${prefix}/model.h ${prefix}/toolkit.h)
if(private_headers)
  message(FATAL_ERROR "private headers installed: ${private_headers}")
endif()
foreach(pattern bin/travik share/man/man1/travik.1 */pkgconfig/travik.pc
                */cmake/travik/travikConfig.cmake */cmake/travik/travikConfigVersion.cmake
                */libtravik.*)
  file(GLOB_RECURSE found ${prefix}/${pattern})
  if(NOT EXISTS ${prefix}/${pattern} AND NOT found)
    message(FATAL_ERROR "not installed: ${pattern}")
  endif()
endforeach()
file(GLOB_RECURSE pc_file ${prefix}/*/pkgconfig/travik.pc)
get_filename_component(pkgconfig_dir ${pc_file} DIRECTORY)
file(READ ${pc_file} pc_text)
string(FIND "${pc_text}" "${staged}" staged_at)
if(NOT staged_at EQUAL -1)
  message(FATAL_ERROR "travik.pc names the prefix it was installed to:\n${pc_text}")
endif()

# The installed program runs (with a shared library, it finds it).
run(${prefix}/bin/travik)
if(NOT run_output MATCHES "^Proper usage: \n\ttravik.exe <dictionary> <data> \\[-v\\]\n$")
  message(FATAL_ERROR "installed travik printed:\n${run_output}")
endif()

set(configure_args -DCMAKE_PREFIX_PATH=${prefix} -DTRAVIK_EXPECTED_VERSION=${TRAVIK_VERSION})
if(GENERATOR)
  list(APPEND configure_args -G ${GENERATOR})
endif()
if(CXX_COMPILER)
  list(APPEND configure_args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
if(BUILD_TYPE)
  list(APPEND configure_args -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
endif()
if(SANITIZE)
  # A sanitized library links only into a sanitized program.
  list(APPEND configure_args -DCMAKE_CXX_FLAGS=-fsanitize=${SANITIZE}
       -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE})
endif()
set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pkgconfig_dir})

# The version file accepts this version and refuses a later one.
string(REGEX MATCH "^[0-9]+\\.[0-9]+" major_minor ${TRAVIK_VERSION})
run(${env} ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer ${configure_args}
    -DTRAVIK_REQUEST_VERSION=${major_minor})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer_cmake)
message(STATUS "find_package consumer: ${run_output}")
if(EXISTS ${WORK_DIR}/consumer/consumer_pkgconfig)
  run(${WORK_DIR}/consumer/consumer_pkgconfig)
  message(STATUS "pkg-config consumer: ${run_output}")
else()
  message(STATUS "pkg-config not found: travik.pc not tested")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/too-new
                        ${configure_args} -DTRAVIK_REQUEST_VERSION=99.0
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(status STREQUAL "0")
  message(FATAL_ERROR "find_package(travik 99.0) accepted version ${TRAVIK_VERSION}")
endif()
