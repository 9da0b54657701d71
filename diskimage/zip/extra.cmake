# Fuzzing the decoder with random and mutated streams, on memory and through the transfer streams;
# the seeds are streams of every level.
set(zip_seed_dir ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds)
file(GLOB zip_seeds ${zip_seed_dir}/*.zip-stream)
qv_add_fuzz_target(zip_decode_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_decode_fuzz.cpp
  LIBS QvDiskImage
  SEEDS ${zip_seeds})
qv_add_fuzz_target(zip_stream_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_stream_fuzz.cpp
  LIBS QvDiskImage qvtesting
  SEEDS ${zip_seeds})
# Each input goes through a file and a disk: fewer inputs keep the run short.
set_tests_properties(zip_stream_fuzz_smoke PROPERTIES ENVIRONMENT QV_FUZZ_RUNS=600)

if(QV_BUILD_BENCHMARKS AND benchmark_FOUND AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/zip_card_image_bench.cpp)
  add_executable(zip_card_image_bench ${CMAKE_CURRENT_LIST_DIR}/zip_card_image_bench.cpp)
  target_link_libraries(zip_card_image_bench PRIVATE QvDiskImage qvtesting benchmark::benchmark)
  set_target_properties(zip_card_image_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}
                                                        BUILD_RPATH "${QV_BIN_DIR}")
endif()
if(QV_BUILD_BENCHMARKS AND benchmark_FOUND AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/zip_slack_sectors_bench.cpp)
  add_executable(zip_slack_sectors_bench ${CMAKE_CURRENT_LIST_DIR}/zip_slack_sectors_bench.cpp)
  target_link_libraries(zip_slack_sectors_bench PRIVATE QvDiskImage benchmark::benchmark)
  set_target_properties(zip_slack_sectors_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}
                                                            BUILD_RPATH "${QV_BIN_DIR}")
endif()
