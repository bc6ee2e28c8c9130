# The VANTY_* driver interface on current scanners, and the deliverable
# libvantydll_64.so with the VANTY_* and ZELKUSB_* exports over libusb.
target_sources(zelkusb PRIVATE
  src/interface/legacy_binding.cpp
  src/interface/vanty_capture.cpp
  src/interface/vanty_channel.cpp
  src/interface/vanty_config.cpp
  src/interface/vanty_corrected.cpp
  src/interface/vanty_device_data.cpp
  src/interface/vanty_enumerate.cpp
  src/interface/vanty_legacy.cpp
  src/interface/vanty_legacy_only.cpp
  src/interface/vanty_queries.cpp
  src/interface/vanty_records.cpp
  src/interface/vanty_session.cpp
  src/interface/vanty_settings.cpp
  src/interface/vanty_settings_map.cpp
  src/interface/vanty_state.cpp)

# The system library folder, where the FTDI bridge library is installed: the
# legacy driver's binding looks for it there (the machine setting
# SystemLibraryFolder names another).
pkg_get_variable(TG_USB_LIBRARY_FOLDER libusb-1.0 libdir)
set(TG_SYSTEM_LIBRARY_FOLDER "${TG_USB_LIBRARY_FOLDER}" CACHE PATH "System library folder of the legacy driver's binding")
set_source_files_properties(src/interface/legacy_binding.cpp PROPERTIES
  COMPILE_DEFINITIONS "TG_SYSTEM_LIBRARY_FOLDER=\"${TG_SYSTEM_LIBRARY_FOLDER}\"")

# ForceSensingElementType is part of the driver interface without the prefix.
set(TG_VANTY_EXPORTS "VANTY_*;ForceSensingElementType" CACHE INTERNAL "Export patterns of the VANTY_* interface")

# The driver file's version follows what VANTY_Version answers (4.5, in
# tg/usb/vanty_records.hpp), so that whoever reads the file's version (the
# SDK's scanner text) sees a current driver.
set(TG_VANTY_FILE_VERSION "4.5.0.0" CACHE INTERNAL "File version of the USB scanner driver")

tg_deliverable(vantydll_64
  OUTPUT_NAME vantydll_64
  VERSION ${TG_VANTY_FILE_VERSION}
  EXPORTS ${TG_VANTY_EXPORTS} "ZELKUSB_*"
  WHOLE zelkusb
  DEPS tg_common tg_platform PkgConfig::LIBUSB Threads::Threads)
tg_export_test(vantydll_64 "${CMAKE_CURRENT_SOURCE_DIR}/tests/vantydll_64_exports.txt")
# Nothing of the simulated devices inside the production library, hidden or not.
add_test(NAME exports.vantydll_64.no_simulator
         COMMAND sh -c "nm -C \"$1\" | grep -q 'tg::usb::' && ! nm -C \"$1\" | grep -q 'tg::sim::'" sh
                 "$<TARGET_FILE:vantydll_64>")
set_tests_properties(exports.vantydll_64.no_simulator PROPERTIES LABELS "exports")

tg_test(vanty_tests LABEL usb THREADS
  SOURCES
    tests/vanty_mapping_test.cpp
    tests/vanty_interface_test.cpp
    tests/vanty_capture_test.cpp
    tests/vanty_enumerate_test.cpp
  DEPS zelkusb sim_usb_scanner)

# A host that exits with the driver session still started, without a scanner
# and with a channel open: the process ends with its own status.
add_executable(vanty_exit_without_end tests/exit_without_end.cpp)
target_link_libraries(vanty_exit_without_end PRIVATE zelkusb sim_usb_scanner Threads::Threads)
foreach(case IN ITEMS unplugged open)
  add_test(NAME vanty.exit_without_end.${case} COMMAND vanty_exit_without_end ${case})
  set_tests_properties(vanty.exit_without_end.${case} PROPERTIES LABELS usb TIMEOUT 60)
  tg_thread_test(vanty.exit_without_end.${case} TARGETS vanty_exit_without_end)
endforeach()

# Scanner replies through the VANTY_* interface.
tg_fuzz(vanty_replies THREADS SOURCES "${PROJECT_SOURCE_DIR}/fuzz/vanty_replies.cpp" DEPS zelkusb sim_usb_scanner)

# A fake legacy driver under the legacy driver's file name, which logs every
# call it gets; one that lacks a pass-through name and one that lacks a
# required name.
foreach(variant IN ITEMS complete incomplete no_required)
  add_library(fake_legacy_${variant} MODULE tests/fake_legacy/fake_legacy_driver.cpp)
  set_target_properties(fake_legacy_${variant} PROPERTIES
    OUTPUT_NAME vanty_legacy_64
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fake_legacy_${variant}")
  target_link_libraries(fake_legacy_${variant} PRIVATE vanty_headers)
endforeach()
target_compile_definitions(fake_legacy_incomplete PRIVATE FAKE_LEGACY_INCOMPLETE)
target_compile_definitions(fake_legacy_no_required PRIVATE FAKE_LEGACY_NO_REQUIRED)

tg_test(vanty_legacy_tests LABEL usb THREADS
  SOURCES tests/vanty_legacy_test.cpp
  DEPS zelkusb sim_usb_scanner ${CMAKE_DL_LIBS})
target_compile_definitions(vanty_legacy_tests PRIVATE
  FAKE_LEGACY_PATH="$<TARGET_FILE:fake_legacy_complete>"
  FAKE_LEGACY_INCOMPLETE_PATH="$<TARGET_FILE:fake_legacy_incomplete>"
  FAKE_LEGACY_NO_REQUIRED_PATH="$<TARGET_FILE:fake_legacy_no_required>"
  TG_SYSTEM_LIBRARY_FOLDER="${TG_SYSTEM_LIBRARY_FOLDER}")
add_dependencies(vanty_legacy_tests fake_legacy_complete fake_legacy_incomplete fake_legacy_no_required)

# The deliverable under the legacy stand-in's name in the system folder.
tg_test(vanty_self_binding_tests LABEL usb THREADS
  SOURCES tests/self_binding_test.cpp
  DEPS ${CMAKE_DL_LIBS}
  TIMEOUT 60)
target_compile_definitions(vanty_self_binding_tests PRIVATE VANTYDLL_PATH="$<TARGET_FILE:vantydll_64>")
add_dependencies(vanty_self_binding_tests vantydll_64)

# The simulated build's driver with the fake legacy driver as the system
# folder's stand-in: both kinds of scanner through one interface.
tg_test(vanty_sim_legacy_tests LABEL usb THREADS
  SOURCES tests/sim_legacy_stand_in_test.cpp
  DEPS vanty_headers ${CMAKE_DL_LIBS})
target_include_directories(vanty_sim_legacy_tests PRIVATE "${PROJECT_SOURCE_DIR}/simulator/usb_scanner/include")
target_compile_definitions(vanty_sim_legacy_tests PRIVATE
  FAKE_LEGACY_PATH="$<TARGET_FILE:fake_legacy_complete>"
  SIM_DRIVER_PATH="$<TARGET_FILE:vantydll_64_sim>"
  SIM_SETTINGS_PATH="${CMAKE_BINARY_DIR}/sim/settings.conf")
add_dependencies(vanty_sim_legacy_tests fake_legacy_complete vantydll_64_sim)

# Each allocation of the exports failing in turn, on the simulated build
# loaded by path (plain builds only).
tg_sweep_test(vanty_sweep_tests
  SOURCES tests/vanty_sweep_test.cpp
  DEPS vanty_headers ${CMAKE_DL_LIBS}
  # The glibc allocator keeps what the children free for their next images
  # instead of mapping fresh pages each time: the same allocations, a
  # fraction of the page faults.
  ENV "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=1073741824")
if(TARGET vanty_sweep_tests)
  target_include_directories(vanty_sweep_tests PRIVATE "${PROJECT_SOURCE_DIR}/simulator/usb_scanner/include")
  target_compile_definitions(vanty_sweep_tests PRIVATE SIM_DRIVER_PATH="$<TARGET_FILE:vantydll_64_sim>")
  add_dependencies(vanty_sweep_tests vantydll_64_sim)
endif()
