# The automation tests register the built module and create its object through CoCreateInstance.
if(TARGET ${target}_automation_tests)
  add_dependencies(${target}_automation_tests ${target})
  target_compile_definitions(${target}_automation_tests PRIVATE
                             QV_DISKIMAGE_MODULE="$<TARGET_FILE:${target}>")
endif()

# A client that links only the platform library and loads the built module, as the installer does.
add_executable(QvDiskImage_unlinked_client_tests ${dir}/testing/unlinked_client_check.cpp)
target_link_libraries(QvDiskImage_unlinked_client_tests PRIVATE qvtesting GTest::gtest_main)
set_target_properties(QvDiskImage_unlinked_client_tests PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR} BUILD_RPATH "${QV_BIN_DIR}")
target_compile_definitions(QvDiskImage_unlinked_client_tests PRIVATE
                           QV_DISKIMAGE_MODULE="$<TARGET_FILE:${target}>")
add_dependencies(QvDiskImage_unlinked_client_tests ${target})
gtest_discover_tests(QvDiskImage_unlinked_client_tests DISCOVERY_TIMEOUT 60)
