# The program the service control tests start as a service.
add_executable(qvserviceprobe ${dir}/testing/service_probe.cpp)
set_target_properties(qvserviceprobe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR})
add_dependencies(qvplatform_service_tests qvserviceprobe)
target_compile_definitions(qvplatform_service_tests PRIVATE QV_SERVICE_PROBE="$<TARGET_FILE:qvserviceprobe>")
