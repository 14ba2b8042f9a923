# tessoran_add_test(NAME name LABEL unit|integration|gui SOURCES ... LIBS ...)
# One GoogleTest program; each of its cases becomes a CTest test with the label.
#
# Test code is compiled without optimisation (the code under test keeps the
# build's), and with tests/test_precompiled_headers.h precompiled once for all
# test programs: most of a test file's compile time is spent in GoogleTest's
# and Qt's headers and in optimising large test bodies.
include(GoogleTest)
find_package(GTest REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSORAN_TEST_JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)

# The precompiled headers are built once, by this small program, and taken
# by every test program. A precompiled header only serves compiles with the
# same code-generation options and macro values, so every test program gets
# the same ones: no optimisation, Qt's (position-independent code and its
# macros, even where a program uses no Qt) and the two folder macros.
set(TESSORAN_TEST_HEADERS_HOST tessoran_test_precompiled_headers)
function(tessoran_test_compile_settings target)
  target_link_libraries(${target} PRIVATE
    Qt6::Widgets GTest::gtest GTest::gmock PkgConfig::TESSORAN_TEST_JSONCPP)
  target_compile_options(${target} PRIVATE -O0)
  target_compile_definitions(${target} PRIVATE
    TESSORAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSORAN_BIN_DIR="${TESSORAN_BIN_DIR}")
endfunction()
if(NOT TARGET ${TESSORAN_TEST_HEADERS_HOST})
  add_executable(${TESSORAN_TEST_HEADERS_HOST} ${PROJECT_SOURCE_DIR}/tests/test_precompiled_headers.cpp)
  tessoran_test_compile_settings(${TESSORAN_TEST_HEADERS_HOST})
  target_precompile_headers(${TESSORAN_TEST_HEADERS_HOST} PRIVATE ${PROJECT_SOURCE_DIR}/tests/test_precompiled_headers.h)
endif()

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
  tessoran_test_compile_settings(${T_NAME})
  target_precompile_headers(${T_NAME} REUSE_FROM ${TESSORAN_TEST_HEADERS_HOST})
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
