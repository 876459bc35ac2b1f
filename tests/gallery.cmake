# The example gallery: every examples/NAME/words.txt is a dictionary, and
# every other examples/NAME/X.txt beside it a stroke whose verbose run, from
# the project root, must print examples/NAME/X.out byte for byte. The run
# without -v must print the same final answer.
#
# Included from tests/CMakeLists.txt, this file registers one test per stroke
# and the test of the installed package. Run with `cmake -P`, it is the check
# of one stroke:
#   cmake -DPROGRAM=... -DDICTIONARY=... -DSTROKE=... -DEXPECTED=... -DOUTPUT=... -P gallery.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(var PROGRAM DICTIONARY STROKE EXPECTED OUTPUT)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "gallery check: ${var} is not set")
    endif()
  endforeach()

  # A difference is shown in full: both texts are short.
  function(expect_output expected_file actual_file what)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected_file} ${actual_file}
                    RESULT_VARIABLE differs)
    if(differs)
      file(READ ${expected_file} expected)
      file(READ ${actual_file} actual)
      message(NOTICE "--- expected ---\n${expected}--- actual ---\n${actual}")
      message(FATAL_ERROR "${what} differs from ${expected_file}")
    endif()
  endfunction()

  function(run_program output_file)
    execute_process(COMMAND ${PROGRAM} ${DICTIONARY} ${STROKE} ${ARGN}
                    OUTPUT_FILE ${output_file} ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status STREQUAL "0")
      message(FATAL_ERROR "travik ${DICTIONARY} ${STROKE} ${ARGN} exited with ${status}\n${errors}")
    endif()
    if(NOT errors STREQUAL "")
      message(FATAL_ERROR "travik ${DICTIONARY} ${STROKE} ${ARGN} wrote to standard error:\n${errors}")
    endif()
  endfunction()

  run_program(${OUTPUT} -v)
  expect_output(${EXPECTED} ${OUTPUT} "verbose output")

  # The quiet run prints only the last two lines of the verbose one.
  file(READ ${EXPECTED} expected)
  string(REGEX MATCH "final answer:\n  [^\n]*\n$" final_answer "${expected}")
  if(final_answer STREQUAL "")
    message(FATAL_ERROR "${EXPECTED} does not end with a final answer")
  endif()
  file(WRITE ${OUTPUT}.expected-quiet "${final_answer}")
  run_program(${OUTPUT}.quiet)
  expect_output(${OUTPUT}.expected-quiet ${OUTPUT}.quiet "output without -v")
  return()
endif()

# ---- Registration ------------------------------------------------------------------------

file(GLOB travik_gallery_dictionaries CONFIGURE_DEPENDS
     RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/examples/*/words.txt)
foreach(dictionary IN LISTS travik_gallery_dictionaries)
  get_filename_component(example_dir ${dictionary} DIRECTORY)
  get_filename_component(example ${example_dir} NAME)
  file(GLOB strokes CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${example_dir}/*.txt)
  list(REMOVE_ITEM strokes ${dictionary})
  foreach(stroke IN LISTS strokes)
    get_filename_component(stroke_name ${stroke} NAME_WE)
    set(expected ${example_dir}/${stroke_name}.out)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${expected})
      message(AUTHOR_WARNING "gallery: ${stroke} has no ${expected}; not tested")
      continue()
    endif()
    add_test(NAME gallery.${example}.${stroke_name}
             COMMAND ${CMAKE_COMMAND}
                     -DPROGRAM=$<TARGET_FILE:travik_program>
                     -DDICTIONARY=${dictionary}
                     -DSTROKE=${stroke}
                     -DEXPECTED=${expected}
                     -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/gallery/${example}.${stroke_name}.out
                     -P ${CMAKE_CURRENT_LIST_FILE}
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  endforeach()
endforeach()
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/gallery)

# ---- The installed package ------------------------------------------------------------------
#
# Installs this build into a scratch prefix, moves the prefix elsewhere (the
# installed files must not depend on where they were put), and builds and
# runs the consumer project of tests/package against it, through
# find_package and through pkg-config.
if(TRAVIK_INSTALL)
  list(JOIN TRAVIK_SANITIZE "," travik_package_sanitizers)
  add_test(NAME package.consumer
           COMMAND ${CMAKE_COMMAND}
                   -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package
                   -DCONSUMER_DIR=${CMAKE_CURRENT_LIST_DIR}/package
                   -DTRAVIK_VERSION=${PROJECT_VERSION}
                   -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                   -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
                   -DSANITIZE=${travik_package_sanitizers}
                   -DGENERATOR=${CMAKE_GENERATOR}
                   -P ${CMAKE_CURRENT_LIST_DIR}/package/check_install.cmake)
  set_tests_properties(package.consumer PROPERTIES LABELS package TIMEOUT 300)
endif()
