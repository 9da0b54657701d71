# The end-to-end tests use the boot code images and the stand-in loaders that the boot folder
# assembles.
if(TARGET ${target}_wholedisk_tests)
  add_dependencies(${target}_wholedisk_tests qvboot_probes)
  target_compile_definitions(${target}_wholedisk_tests PRIVATE
    QVBOOT_PROBE_DIR="${CMAKE_CURRENT_BINARY_DIR}/boot/probes"
    QVBOOT_IMAGE_DIR="${CMAKE_CURRENT_BINARY_DIR}/boot")
endif()

# Throughput against dd: run by hand, never as a test.
qv_add_benchmark(QvDiskImage_whole_disk_bench SOURCES ${dir}/whole_disk_bench.cpp
                 LIBS ${target}_code qvtesting)
