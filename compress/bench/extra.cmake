# The compression benchmark: prints ratio and speed against a greedy encoder written inside it (not a test).
if(QV_BUILD_BENCHMARKS)
  add_executable(compress_bench ${CMAKE_CURRENT_LIST_DIR}/compress_bench.cpp)
  target_link_libraries(compress_bench PRIVATE QvBinCompress)
  set_target_properties(compress_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}
                                                  BUILD_RPATH "${QV_BIN_DIR}")
endif()
