# The end-to-end tests use the boot code images and the stand-in loaders that the boot folder
# assembles.
if(TARGET ${target}_wholedisk_tests)
  add_dependencies(${target}_wholedisk_tests qvboot_probes)
  target_compile_definitions(${target}_wholedisk_tests PRIVATE
    QVBOOT_PROBE_DIR="${CMAKE_CURRENT_BINARY_DIR}/boot/probes"
    QVBOOT_IMAGE_DIR="${CMAKE_CURRENT_BINARY_DIR}/boot")
endif()

# Throughput against dd: run by hand, never as a test.
if(QV_BUILD_BENCHMARKS)
  add_executable(QvDiskImage_whole_disk_bench ${dir}/whole_disk_bench.cpp)
  target_link_libraries(QvDiskImage_whole_disk_bench PRIVATE ${target} qvtesting)
  set_target_properties(QvDiskImage_whole_disk_bench PROPERTIES
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
                        BUILD_RPATH "${QV_BIN_DIR}")
endif()
