# How the tree is compiled and linked, chosen for build time:
#
# TESSORAN_CCACHE (ON): every compile goes through ccache when it is
# installed, unless the build was configured with a launcher of its own.
# Precompiled headers are only cached with the sloppiness set here.
#
# TESSORAN_DEBUG_INFO: "full" keeps the build type's debug information,
# "lines" keeps line tables only (enough for a sanitizer's stack trace),
# "none" drops it. The test command's builds, where nobody debugs, take
# "none" (scripts/build.sh) and "lines" (scripts/sanitize.sh).
#
# TESSORAN_MOLD (ON): programs and shared libraries link with mold when it is
# installed; targets that name a linker of their own keep it.
include_guard(GLOBAL)

if(TESSORAN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(TESSORAN_CCACHE_PROGRAM ccache)
  if(TESSORAN_CCACHE_PROGRAM)
    set(tessoran_launcher env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${TESSORAN_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${tessoran_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${tessoran_launcher})
  endif()
endif()

set(TESSORAN_DEBUG_INFO full CACHE STRING "Debug information: full, lines or none")
set_property(CACHE TESSORAN_DEBUG_INFO PROPERTY STRINGS full lines none)
if(TESSORAN_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(TESSORAN_DEBUG_INFO STREQUAL "lines")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
elseif(NOT TESSORAN_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "TESSORAN_DEBUG_INFO is full, lines or none, not ${TESSORAN_DEBUG_INFO}")
endif()

option(TESSORAN_MOLD "Link with mold when it is installed" ON)
if(TESSORAN_MOLD)
  find_program(TESSORAN_MOLD_PROGRAM ld.mold)
  if(TESSORAN_MOLD_PROGRAM)
    add_link_options(-fuse-ld=mold)
  endif()
endif()
