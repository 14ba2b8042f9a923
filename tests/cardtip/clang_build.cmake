# Builds the hint library from its sources with another compiler (clang) the
# way cardtip/CMakeLists.txt links it (version script, gold), then runs the
# binding test that loads it from that folder.
#   COMPILER, SOURCE_DIR, OUT_DIR, LIBRARIES (';'-separated static libraries),
#   TEST_PROGRAM
file(MAKE_DIRECTORY ${OUT_DIR})
execute_process(
  COMMAND ${COMPILER} -std=c++20 -O1 -fPIC -fvisibility=hidden -shared
    -I${SOURCE_DIR} -I${SOURCE_DIR}/include
    ${SOURCE_DIR}/cardtip/cardtip_entry.cpp ${SOURCE_DIR}/cardtip/tip_block.cpp
    ${LIBRARIES} -ljsoncpp -llz4 -lssl -lcrypto
    -fuse-ld=gold -Wl,--version-script=${SOURCE_DIR}/cardtip/cardtip.map
    -Wl,--exclude-libs,ALL -Wl,--no-undefined
    -o ${OUT_DIR}/CardTipKavrel.so
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "${COMPILER} could not build the hint library")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env CARDTIP_LIBRARY_DIR=${OUT_DIR}
    ${TEST_PROGRAM} --gtest_filter=CardTip.LibraryBuiltByAnotherCompilerAnswersAlike
  RESULT_VARIABLE passed)
if(NOT passed EQUAL 0)
  message(FATAL_ERROR "the hint library built by ${COMPILER} does not answer")
endif()
