# Fuzzing: damaged templates made by the library itself and raw images; no seed files needed.
qv_add_fuzz_target(fat_volume_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fat_volume_fuzz.cpp
  LIBS QvDiskImage)

# Benchmarks against mtools and mkfs.fat (run by hand: they print their own comparison).
if(QV_BUILD_BENCHMARKS)
  add_executable(fat_volume_bench ${CMAKE_CURRENT_LIST_DIR}/fat_volume_bench.cpp)
  target_link_libraries(fat_volume_bench PRIVATE QvDiskImage qvtesting)
  set_target_properties(fat_volume_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}
                                                    BUILD_RPATH "${QV_BIN_DIR}")
endif()
