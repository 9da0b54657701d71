# Fuzzing the decoder with random and mutated streams, on memory and through the transfer streams;
# the seeds are streams of every level.
set(zip_seed_dir ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds)
file(GLOB zip_seeds ${zip_seed_dir}/*.zip-stream)
qv_add_fuzz_target(zip_decode_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_decode_fuzz.cpp
  LIBS QvDiskImage_code
  SEEDS ${zip_seeds})
qv_add_fuzz_target(zip_stream_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_stream_fuzz.cpp
  LIBS QvDiskImage_code qvtesting
  SEEDS ${zip_seeds})
# Each input goes through a file and a disk: fewer inputs keep the run short.
set_tests_properties(zip_stream_fuzz_smoke PROPERTIES ENVIRONMENT QV_FUZZ_RUNS=600)

qv_add_benchmark(zip_card_image_bench GOOGLE_BENCHMARK
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_card_image_bench.cpp
                 LIBS QvDiskImage_code qvtesting)
qv_add_benchmark(zip_slack_sectors_bench GOOGLE_BENCHMARK
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_slack_sectors_bench.cpp LIBS QvDiskImage_code)
