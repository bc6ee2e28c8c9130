# Ridge preparation: the pixel prefilter, the Gabor filter bank and its
# enhancement passes, and the iterative 16-direction orientation of the
# default analysis mode.
target_sources(qorvi_analysis PRIVATE
  src/enhance_state.cpp
  src/prefilter.cpp
  src/local_background.cpp
  src/gabor_bank.cpp
  src/enhance_ridges.cpp
  src/enhance_prepare.cpp
  src/directional_responses.cpp
  src/directional_orientation.cpp)

# The filter, median, direction and copy loops run over every pixel of the
# finger region: let gcc vectorise them with its full cost model. Lane-wise
# integer and float operations only (integer sums in any order), so results
# do not change.
set_source_files_properties(
  src/enhance_ridges.cpp src/local_background.cpp src/prefilter.cpp src/directional_responses.cpp
  src/directional_orientation.cpp src/enhance_state.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-ftree-vectorize;-fvect-cost-model=dynamic>")

tg_test(analysis_enhance_tests LABEL analysis
  SOURCES
    tests/enhance_prefilter_test.cpp
    tests/enhance_gabor_test.cpp
    tests/enhance_ridges_test.cpp
    tests/enhance_directional_test.cpp
    tests/enhance_golden_test.cpp
  DEPS qorvi_analysis sim_generator tg_golden_items)
# The region tiling is private to the engine; its tests read it from src/.
target_include_directories(analysis_enhance_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")

tg_bench(enhancement_bench SOURCES ${PROJECT_SOURCE_DIR}/bench/enhancement_bench.cpp DEPS qorvi_analysis sim_generator)
