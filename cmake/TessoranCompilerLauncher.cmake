# With TESSORAN_CCACHE (the default) and ccache installed, every compile goes
# through ccache, unless the build was configured with a launcher of its own.
# Without ccache nothing changes.
include_guard(GLOBAL)

if(TESSORAN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(TESSORAN_CCACHE_PROGRAM ccache)
  if(TESSORAN_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${TESSORAN_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TESSORAN_CCACHE_PROGRAM})
  endif()
endif()
