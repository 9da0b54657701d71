# The disk copy benchmark: run by hand, never as a test.
qv_add_benchmark(QvDiskImage_copy_to_bench SOURCES ${dir}/copy_to_bench.cpp LIBS ${target}_code)
