# tessoran_add_test(NAME name LABEL unit|integration|gui SOURCES ... LIBS ...)
# One GoogleTest program; each of its cases becomes a CTest test with the label.
#
# Test code is compiled without optimisation (the code under test keeps the
# build's), and with tests/test_precompiled_headers.h precompiled once per
# program: most of a test file's compile time is spent in GoogleTest's and
# Qt's headers and in optimising large test bodies.
include(GoogleTest)
find_package(GTest REQUIRED)

function(tessoran_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(TESSORAN_SANITIZE)
    # Sanitized code runs a few times slower; the same tests get longer.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${TESSORAN_SANITIZE_TIMEOUT_FACTOR}")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${T_NAME} PRIVATE -O0)
  target_precompile_headers(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/test_precompiled_headers.h)
  target_compile_definitions(${T_NAME} PRIVATE
    TESSORAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSORAN_BIN_DIR="${TESSORAN_BIN_DIR}")
  set(env QT_QPA_PLATFORM=offscreen ${T_ENVIRONMENT})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# tessoran_tests_for(dir): adds tests/<dir> when that folder is built.
function(tessoran_tests_for dir)
  if(dir IN_LIST TESSORAN_DIRS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()
