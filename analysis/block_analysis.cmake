# The block analysis: block grid and gradients, finger region, orientation,
# consistency and quality maps, and the point queries on them.
target_sources(qorvi_analysis PRIVATE
  src/angle_tables.cpp
  src/block_grid.cpp
  src/analysis_scratch.cpp
  src/block_gradients.cpp
  src/region_threshold.cpp
  src/segment_rows.cpp
  src/block_smoothing.cpp
  src/consistency_map.cpp
  src/orientation_codes.cpp
  src/quality_map.cpp
  src/analyse.cpp
  src/point_queries.cpp)

# The window sums run over every pixel of every capture: let gcc vectorise
# their loops with its full cost model (-O2 alone keeps loops of unknown
# length scalar). Integer code only, so results do not change.
set_source_files_properties(src/block_gradients.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-ftree-vectorize;-fvect-cost-model=dynamic>")

tg_test(analysis_block_tests LABEL analysis
  SOURCES
    tests/block_angle_tables_test.cpp
    tests/block_point_queries_test.cpp
    tests/block_grid_test.cpp
    tests/block_gradients_test.cpp
    tests/block_region_test.cpp
    tests/block_maps_test.cpp
    tests/block_robustness_test.cpp
  DEPS qorvi_analysis)

# Tests on synthetic gratings and prints, once the generator is part of the build.
if(TARGET sim_generator)
  tg_test(analysis_block_image_tests LABEL analysis
    SOURCES
      tests/block_analyse_test.cpp
      tests/block_testdata_test.cpp
    DEPS qorvi_analysis sim_generator)
endif()

if(TARGET sim_generator)
  tg_bench(block_analysis_bench SOURCES ${PROJECT_SOURCE_DIR}/bench/block_analysis_bench.cpp
           DEPS qorvi_analysis sim_generator)
endif()
