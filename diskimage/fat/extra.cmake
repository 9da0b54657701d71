# Fuzzing: damaged templates made by the library itself and raw images; no seed files needed.
qv_add_fuzz_target(fat_volume_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fat_volume_fuzz.cpp
  LIBS QvDiskImage_code)

# Benchmarks against mtools and mkfs.fat (run by hand: they print their own comparison).
qv_add_benchmark(fat_volume_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/fat_volume_bench.cpp
                 LIBS QvDiskImage_code qvtesting)
