# Functions every module folder uses, so that libraries, tests, benchmarks,
# fuzz targets and deliverables are built the same way everywhere.
include(CMakeParseArguments)

set(TG_LIB_DIR "${CMAKE_BINARY_DIR}/lib")       # production deliverables
set(TG_SIM_LIB_DIR "${CMAKE_BINARY_DIR}/sim/lib") # deliverables wired to simulated devices
set(TG_BIN_DIR "${CMAKE_BINARY_DIR}/bin")

# tg_library(<name> SOURCES ... [ALONE ...] [DEPS ...] [PRIVATE_DEPS ...])
# A static library with the module's include/ folder as its public interface.
# With TG_UNITY_LIBRARIES its C++ sources, those added later with
# target_sources too, compile as one unit (tg_unity_libraries): most of a
# library source's compile time goes to reading the headers it shares with
# the others. ALONE names the sources that compile on their own: those with
# a file-local name that another source of the library also defines, and
# those whose file-local functions share a name with a function another
# source uses or defines, where a call could otherwise bind to the other
# one without a word from the compiler. A source with compile options or
# definitions of its own compiles on its own anyway.
function(tg_library name)
  cmake_parse_arguments(A "" "" "SOURCES;ALONE;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  if(TG_UNITY_LIBRARIES)
    # As given: tg_unity_unit takes them from the target's folder, this one.
    set_property(TARGET ${name} PROPERTY TG_UNITY_ALONE "${A_ALONE}")
    set_property(GLOBAL APPEND PROPERTY TG_UNITY_LIBRARY_TARGETS ${name})
  endif()
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
  endif()
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# tg_test(<name> LABEL <module> [THREADS] [LONG] SOURCES ... [ALONE ...] [DEPS ...] [ENV k=v ...] [TIMEOUT s])
# A GoogleTest executable; every test case becomes one CTest test labelled by
# module. THREADS: the tests start threads, themselves or through the code
# they run (a driver's service thread, for one); see tg_thread_test. LONG: the
# tests run whole computations over many real images and take long under the
# sanitizers; they carry the label "long", which the asan preset leaves out.
# With TG_UNITY_TESTS the sources compile as one unit (tg_unity_sources);
# ALONE names those of them that compile on their own, because a name of
# their own clashes with one of another source of the program.
function(tg_test name)
  cmake_parse_arguments(A "THREADS;LONG" "LABEL;TIMEOUT" "SOURCES;ALONE;DEPS;ENV" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(sources ${A_SOURCES})
  if(TG_UNITY_TESTS)
    tg_unity_sources(sources ${name} SOURCES ${A_SOURCES} ALONE ${A_ALONE})
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Test code is mostly assertion templates: line tables and light optimisation
  # halve its compile time; the code under test keeps the build's own flags.
  target_compile_options(${name} PRIVATE -g1 $<$<CONFIG:RelWithDebInfo,Release>:-O1> $<$<CONFIG:Debug>:-O0>)
  target_compile_definitions(${name} PRIVATE
    TG_TESTDATA_DIR="${TG_TESTDATA_DIR}"
    TG_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TG_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${A_ENV}")
  set(labels "${A_LABEL}")
  if(A_THREADS)
    string(APPEND labels ";threads")
    set_property(GLOBAL APPEND PROPERTY TG_THREAD_TEST_TARGETS ${name})
  endif()
  if(A_LONG)
    string(APPEND labels ";long")
  endif()
  if(NOT labels STREQUAL A_LABEL)
    # gtest_discover_tests cannot hand a list to one property, so the further
    # labels are set by a script that CTest runs after the discovered tests
    # exist (they are listed in <name>_TESTS).
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${script}"
         "foreach(test IN LISTS ${name}_TESTS)\n"
         "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()

# tg_screen_run(<test> COMMAND <program> [<arg>...] LABELS <label>... [SCREEN <w>x<h>x<depth>] [TIMEOUT s] [ENV k=v ...])
# A CTest test whose program shows windows: run on an X server of its own
# (scripts/on-xvfb; on a screen of SCREEN when given), the caches fontconfig
# keeps for the process not counted as leaks; without Xvfb it runs with no
# display, and its screen tests report themselves skipped (failed under CI):
# only that skip marks the test skipped, so a skip of another kind cannot
# hide a failure beside it.
# The program is told its time limit, so that a step it waits for in vain
# fails naming that step before CTest would end the test.
function(tg_screen_run test)
  cmake_parse_arguments(A "" "SCREEN;TIMEOUT" "COMMAND;LABELS;ENV" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  list(POP_FRONT A_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  find_program(XVFB Xvfb)
  find_program(XAUTH xauth)
  set(env ${A_ENV} "TG_SCREEN_TEST_SECONDS=${A_TIMEOUT}")
  if(XVFB AND XAUTH)
    set(server "")
    if(A_SCREEN)
      set(server -s "-screen 0 ${A_SCREEN}")
    endif()
    add_test(NAME ${test} COMMAND "${PROJECT_SOURCE_DIR}/scripts/on-xvfb" ${server} ${program} ${A_COMMAND})
    list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/ui/tests/lsan.supp")
  else()
    add_test(NAME ${test} COMMAND ${program} ${A_COMMAND})
    list(APPEND env "DISPLAY=" "TG_NO_XVFB=1")
  endif()
  set_tests_properties(${test} PROPERTIES
    LABELS "${A_LABELS}" ENVIRONMENT "${env}" TIMEOUT ${A_TIMEOUT} SKIP_REGULAR_EXPRESSION "screen test skipped: ")
endfunction()

# tg_screen_test(<target> TEST <test> LABELS <label>... SOURCES ... [DEPS ...] [SCREEN <w>x<h>x<depth>] [TIMEOUT s])
# A GoogleTest executable whose cases show windows, run as one CTest test by
# tg_screen_run.
function(tg_screen_test target)
  cmake_parse_arguments(A "" "TEST;SCREEN;TIMEOUT" "LABELS;SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_DEPS} ${FLTK_LIBRARY} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${target} PRIVATE ${FLTK_INCLUDE_DIR})
  target_compile_definitions(${target} PRIVATE TG_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(options "")
  foreach(option SCREEN TIMEOUT)
    if(A_${option})
      list(APPEND options ${option} ${A_${option}})
    endif()
  endforeach()
  tg_screen_run(${A_TEST} COMMAND ${target} LABELS ${A_LABELS} ${options})
endfunction()

# tg_unity_sources(<out-var> <name> SOURCES ... [ALONE ...])
# Sets <out-var> to the sources of a program compiled as one unit: a file
# <name>.unity.cpp in the current build folder that includes every .cpp
# source not named in ALONE, then the ALONE and other sources as they are.
# Most of a test source's compile time goes to reading GoogleTest's and the
# project's headers, so one unit per program compiles in about a third of
# the time. A source's file-local names (its anonymous namespace) are then
# shared with the sources before it: a clash fails the build, naming both
# files; rename, or list the source in ALONE. The unit includes the sources
# by paths relative to itself, so that the compiler cache serves clones in
# other folders too; scripts/clang-tidy-cached reads it to check each source
# with the unit's flags.
function(tg_unity_sources out name)
  cmake_parse_arguments(A "" "" "SOURCES;ALONE" ${ARGN})
  tg_unity_unit(sources ${name} "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_BINARY_DIR}"
                SOURCES ${A_SOURCES} ALONE ${A_ALONE})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# tg_unity_unit(<out-var> <name> <source-dir> <binary-dir> SOURCES ... [ALONE ...])
# tg_unity_sources for sources given relative to <source-dir>, with the unit
# written in <binary-dir>.
function(tg_unity_unit out name source_dir binary_dir)
  cmake_parse_arguments(A "" "" "SOURCES;ALONE" ${ARGN})
  set(unity "${binary_dir}/${name}.unity.cpp")
  set(alone "")
  foreach(source IN LISTS A_ALONE)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    list(APPEND alone "${path}")
  endforeach()
  set(content "")
  set(rest "")
  set(joined 0)
  foreach(source IN LISTS A_SOURCES)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    list(FIND alone "${path}" found)
    if(found EQUAL -1 AND path MATCHES "\\.cpp$")
      file(RELATIVE_PATH relative "${binary_dir}" "${path}")
      string(APPEND content "#include \"${relative}\"\n")
      math(EXPR joined "${joined} + 1")
    else()
      list(APPEND rest "${source}")
      list(REMOVE_ITEM alone "${path}")
    endif()
  endforeach()
  if(alone)
    message(FATAL_ERROR "${name}: ALONE names sources that are not among its SOURCES: ${alone}")
  endif()
  if(joined LESS 2)
    set(${out} ${A_SOURCES} PARENT_SCOPE)
    return()
  endif()
  file(CONFIGURE OUTPUT "${unity}" CONTENT "// ${name}: its sources as one unit (tg_unity_sources)\n${content}" @ONLY)
  set(${out} "${unity}" ${rest} PARENT_SCOPE)
endfunction()

# tg_unity_libraries()
# Called once every module folder is in: each library of tg_library gets its
# C++ sources, all of them by now, as one unit, but for its ALONE sources and
# those with compile options or definitions of their own.
function(tg_unity_libraries)
  get_property(targets GLOBAL PROPERTY TG_UNITY_LIBRARY_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(alone ${target} TG_UNITY_ALONE)
    set(paths "")
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        list(APPEND paths "${source}")
        continue()
      endif()
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      list(APPEND paths "${path}")
      # A generated source stays in the target, so that it is made first.
      # (A relative path would be taken from this folder, not the target's.)
      foreach(property GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
        if(value)
          list(APPEND alone "${path}")
          break()
        endif()
      endforeach()
    endforeach()
    tg_unity_unit(unit ${target} "${source_dir}" "${binary_dir}" SOURCES ${paths} ALONE ${alone})
    set_property(TARGET ${target} PROPERTY SOURCES ${unit})
  endforeach()
endfunction()

# tg_sweep_test(<name> SOURCES ... [DEPS ...] [ENV k=v ...] [TIMEOUT s])
# A test program of the failure paths (common/testing/allocation_sweep.hpp):
# the allocations of a call fail one at a time (each place in the code that
# allocates, at its first and last allocation), each in a child process.
# Label "sweep". Only the plain builds have it: the sanitizers
# keep the malloc family for themselves, and the sweep repeats calls the
# other tests already run under them.
function(tg_sweep_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  if(TG_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 900)
  endif()
  tg_test(${name} LABEL sweep SOURCES ${A_SOURCES} DEPS ${A_DEPS} tg_allocation_sweep ENV ${A_ENV} TIMEOUT ${A_TIMEOUT})
endfunction()

# tg_thread_test(<test> TARGETS <target>...)
# Marks a test of add_test (or tg_fuzz) whose programs start threads. Such
# tests carry the label "threads", which the tsan preset runs; the programs
# they need are the target thread_tests, all that the tsan build builds.
function(tg_thread_test test)
  cmake_parse_arguments(A "" "" "TARGETS" ${ARGN})
  set_property(TEST ${test} APPEND PROPERTY LABELS threads)
  set_property(GLOBAL APPEND PROPERTY TG_THREAD_TEST_TARGETS ${A_TARGETS})
endfunction()

# tg_collected_target(<target> <property>): the target <target>, which builds
# the programs the module folders have added to the global property
# <property> (thread_tests from TG_THREAD_TEST_TARGETS, memcheck_tests from
# TG_MEMCHECK_TARGETS); called once every module folder has been read.
function(tg_collected_target target property)
  get_property(targets GLOBAL PROPERTY ${property})
  add_custom_target(${target})
  if(targets)
    add_dependencies(${target} ${targets})
  endif()
endfunction()

# tg_bench(<name> SOURCES ... [DEPS ...])
# A Google Benchmark executable in <build>/bench; never run as a test.
function(tg_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  # Timings mean nothing under sanitizers, so only the plain builds carry benchmarks.
  if(NOT benchmark_FOUND OR TG_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE TG_TESTDATA_DIR="${TG_TESTDATA_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()

# tg_fuzz(<name> [THREADS] SOURCES ... [DEPS ...])
# A libFuzzer target. With TG_FUZZ it links libFuzzer for real fuzzing runs;
# otherwise it links a replay main, and CTest replays fuzz/corpus/<name>/.
# THREADS: the target starts threads (see tg_thread_test).
function(tg_fuzz name)
  cmake_parse_arguments(A "THREADS" "" "SOURCES;DEPS" ${ARGN})
  set(target fuzz_${name})
  if(TG_FUZZ)
    add_executable(${target} ${A_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    # The replay main is the same for every target: compiled once.
    if(NOT TARGET tg_fuzz_replay)
      add_library(tg_fuzz_replay STATIC "${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp")
    endif()
    add_executable(${target} ${A_SOURCES})
    target_link_libraries(${target} PRIVATE tg_fuzz_replay)
    add_test(NAME fuzz_replay.${name}
             COMMAND ${target} "${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}")
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS "fuzz" TIMEOUT 600)
    if(A_THREADS)
      tg_thread_test(fuzz_replay.${name} TARGETS ${target})
    endif()
  endif()
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endfunction()

# tg_version_note(<target> [VERSION x.y.z.w] [DESCRIPTION text])
# Every deliverable carries its version text in an ELF note that the version
# probe reads back from the file: key=value strings, each NUL-terminated.
function(tg_version_note target)
  cmake_parse_arguments(A "" "VERSION;DESCRIPTION" "" ${ARGN})
  if(NOT A_VERSION)
    set(A_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  endif()
  if(NOT A_DESCRIPTION)
    set(A_DESCRIPTION "${target}")
  endif()
  set(TG_NOTE_TRANSLATION "040904B0")
  set(TG_NOTE_VERSION "${A_VERSION}")
  set(TG_NOTE_DESCRIPTION "${A_DESCRIPTION}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.c")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version_note.c.in" "${out}" @ONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()

# tg_deliverable(<target> OUTPUT_NAME <file stem> EXPORTS <glob;...>
#                [SOURCES ...] [WHOLE ...] [DEPS ...] [DIRECTORY dir] [VERSION v])
# A shared library that exports exactly the names matching EXPORTS. The static
# libraries in WHOLE are linked whole so that their exported functions land in
# the library even when nothing inside references them.
function(tg_deliverable target)
  cmake_parse_arguments(A "" "OUTPUT_NAME;DIRECTORY;VERSION" "EXPORTS;SOURCES;WHOLE;DEPS" ${ARGN})
  if(NOT A_DIRECTORY)
    set(A_DIRECTORY "${TG_LIB_DIR}")
  endif()
  add_library(${target} SHARED ${A_SOURCES})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
  set(globals "")
  foreach(pattern ${A_EXPORTS})
    string(APPEND globals "    ${pattern};\n")
  endforeach()
  file(WRITE "${script}" "{\n  global:\n${globals}  local:\n    *;\n};\n")
  foreach(lib ${A_WHOLE})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  if(NOT TG_FUZZ)
    # clang leaves the sanitizer runtime to the executable; gcc links it in.
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${A_OUTPUT_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${A_DIRECTORY}"
    LINK_DEPENDS "${script}")
  tg_version_note(${target} VERSION "${A_VERSION}")
endfunction()

# tg_export_test(<target> <expected-list-file>)
# A test that `nm -D` of the built library lists exactly the names in the file.
function(tg_export_test target expected)
  add_test(NAME exports.${target}
           COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-exports" "$<TARGET_FILE:${target}>" "${expected}")
  set_tests_properties(exports.${target} PROPERTIES LABELS "exports")
endfunction()
