# A client written in C that uses nothing but the DI_ exports and the platform library.
add_executable(QvDiskImage_flat_c_check ${dir}/testing/flat_card_check.c)
target_link_libraries(QvDiskImage_flat_c_check PRIVATE QvDiskImage qvplatform)
set_target_properties(QvDiskImage_flat_c_check PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR} BUILD_RPATH "${QV_BIN_DIR}"
                      C_STANDARD 11 C_EXTENSIONS OFF)
target_compile_definitions(QvDiskImage_flat_c_check PRIVATE _POSIX_C_SOURCE=200809L
                           _DEFAULT_SOURCE)
add_test(NAME QvDiskImage_flat_c_check COMMAND QvDiskImage_flat_c_check)
