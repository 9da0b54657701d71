# Round trip of generated inputs through the encoder and the test decoder.
qv_add_fuzz_target(plain_lz77_roundtrip_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plain_lz77_roundtrip_fuzz.cpp
  LIBS QvBinCompress_code)
