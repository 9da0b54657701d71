# The tests' own disk-access service, started by the tests through the service control manager.
add_executable(QvTestDiskService ${dir}/testing/test_disk_service.cpp)
target_link_libraries(QvTestDiskService PRIVATE ${target}_code)
set_target_properties(QvTestDiskService PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}
                                                   BUILD_RPATH "${QV_BIN_DIR}")
if(TARGET ${target}_service_tests)
  add_dependencies(${target}_service_tests QvTestDiskService)
  target_compile_definitions(${target}_service_tests PRIVATE
    QV_TEST_DISK_SERVICE="$<TARGET_FILE:QvTestDiskService>")
endif()
