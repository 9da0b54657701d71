# The partition table reader under random MBR/EBR chains: it must end and stay within 24 records.
file(GLOB qvpart_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/*.disk)
qv_add_fuzz_target(partition_table_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/partition_table_fuzz.cpp
  LIBS QvDiskImage_code
  SEEDS ${qvpart_seeds})
