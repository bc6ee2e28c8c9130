# Geometry correction and resampling of raw frames, the block-contrast image,
# and the USB tree scanner count.
target_sources(zelkusb PRIVATE
  src/image/warp_corners.cpp
  src/image/warp_maps.cpp
  src/image/grey_tables.cpp
  src/image/samplers.cpp
  src/image/image_correction.cpp
  src/image/block_contrast.cpp
  src/link/scanner_count.cpp)

# The sampling loops run for every output pixel: let gcc vectorise what it
# can with its full cost model (lane-wise float operations only).
set_source_files_properties(src/image/samplers.cpp src/image/image_correction.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-ftree-vectorize;-fvect-cost-model=dynamic>")

tg_test(usb_image_tests LABEL usb
  SOURCES
    tests/image_correction_test.cpp
    tests/scanner_count_test.cpp
  DEPS zelkusb sim_usb_scanner)

tg_bench(image_correction_bench SOURCES ${PROJECT_SOURCE_DIR}/bench/image_correction_bench.cpp DEPS zelkusb)

# Corners, tags and frame sizes as a scanner may report them.
tg_fuzz(usb_image_correction SOURCES "${PROJECT_SOURCE_DIR}/fuzz/usb_image_correction.cpp" DEPS zelkusb)
