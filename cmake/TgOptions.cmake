# Compiler settings shared by every target of the project.

option(TG_WERROR "Treat compiler warnings as errors" ON)
option(TG_FUZZ "Build the fuzz targets with libFuzzer (clang only)" OFF)
# Off rebuilds only the test source you changed while you work on one.
option(TG_UNITY_TESTS "Compile each test program's sources as one unit" ON)
option(TG_UNITY_LIBRARIES "Compile each static library's sources as one unit" ON)

add_compile_options(-Wall -Wextra)
if(TG_WERROR)
  add_compile_options(-Werror)
endif()
# gcc 12 at -O3 (the release build) reports overlapping copies inside
# std::string's own assignment and concatenation where there are none
# (GCC bug 105329: even `text = "-"` or `"a" + std::to_string(n)`), so
# -Wrestrict is off there; the other builds keep it, and the sanitizer
# build still catches a real overlapping memcpy when it runs.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()

# The image and matcher arithmetic must give the same results on every machine:
# no fused multiply-add contraction, no fast-math, no host-specific instructions.
add_compile_options(-ffp-contract=off -fno-fast-math)

# Shared libraries export only what their version scripts name; everything
# else, including the static libraries linked into them, stays hidden.
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(TG_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TG_FUZZ needs clang")
  endif()
  set(TG_COVERAGE_IGNORE "${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined "-fsanitize-coverage-ignorelist=${TG_COVERAGE_IGNORE}")
  # Neither ninja nor the compiler cache reads the list: its digest goes into
  # the command line, so that a changed list rebuilds the objects, and the
  # cache hashes the list itself (below).
  file(MD5 "${TG_COVERAGE_IGNORE}" coverage_ignore_md5)
  add_compile_definitions(TG_COVERAGE_IGNORE_MD5=${coverage_ignore_md5})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TG_COVERAGE_IGNORE}")
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND TG_FUZZ)
  set(launcher "${CMAKE_COMMAND}" -E env "CCACHE_EXTRAFILES=${TG_COVERAGE_IGNORE}" "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
elseif(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Real fingerprint data lives beside the checkout; tests skip when it is absent.
set(TG_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/../shared/testdata" CACHE PATH "Folder of the shared test data")
