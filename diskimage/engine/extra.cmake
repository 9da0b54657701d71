# The disk copy benchmark: run by hand, never as a test.
if(QV_BUILD_BENCHMARKS)
  add_executable(QvDiskImage_copy_to_bench ${dir}/copy_to_bench.cpp)
  target_link_libraries(QvDiskImage_copy_to_bench PRIVATE ${target})
  set_target_properties(QvDiskImage_copy_to_bench PROPERTIES
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
                        BUILD_RPATH "${QV_BIN_DIR}")
endif()
