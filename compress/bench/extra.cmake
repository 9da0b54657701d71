# The compression benchmark: prints ratio and speed against a greedy encoder written inside it (not a test).
qv_add_benchmark(compress_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/compress_bench.cpp
                 LIBS QvBinCompress_code)
