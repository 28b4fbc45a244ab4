# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# PICARTA_WIN_PREFIX (cache variable or environment) names the folder holding
# the cross-built static libraries (scripts/build-windows.sh makes it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PICARTA_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix variant gives std::thread and std::mutex; the win32 one does not.
foreach(tool gcc g++)
  find_program(PICARTA_MINGW_${tool} NAMES ${PICARTA_MINGW_TRIPLE}-${tool}-posix ${PICARTA_MINGW_TRIPLE}-${tool})
endforeach()
set(CMAKE_C_COMPILER ${PICARTA_MINGW_gcc})
set(CMAKE_CXX_COMPILER ${PICARTA_MINGW_g++})
set(CMAKE_RC_COMPILER ${PICARTA_MINGW_TRIPLE}-windres)

if(NOT PICARTA_WIN_PREFIX AND DEFINED ENV{PICARTA_WIN_PREFIX})
  set(PICARTA_WIN_PREFIX "$ENV{PICARTA_WIN_PREFIX}")
endif()
set(PICARTA_WIN_PREFIX "${PICARTA_WIN_PREFIX}" CACHE PATH "Cross-built Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PICARTA_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${PICARTA_WIN_PREFIX} /usr/${PICARTA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The few POSIX headers the tests use, in their Windows meaning.
set(CMAKE_C_FLAGS_INIT "-isystem ${CMAKE_CURRENT_LIST_DIR}/mingw-compat")
set(CMAKE_CXX_FLAGS_INIT "-isystem ${CMAKE_CURRENT_LIST_DIR}/mingw-compat")

# One self-contained .exe: no MinGW runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Debian's MinGW zlib ships an import library too; take the static one.
if(EXISTS /usr/${PICARTA_MINGW_TRIPLE}/lib/libz.a)
  set(ZLIB_LIBRARY /usr/${PICARTA_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "")
endif()
# Test executables cannot run at build time; list their tests when they run.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
