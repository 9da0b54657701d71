# The second process of the named-object tests.
add_executable(qvsyncpeer ${dir}/testing/sync_peer.cpp)
target_link_libraries(qvsyncpeer PRIVATE qvplatform)
set_target_properties(qvsyncpeer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR} BUILD_RPATH "${QV_BIN_DIR}")
add_dependencies(qvplatform_sync_tests qvsyncpeer)
target_compile_definitions(qvplatform_sync_tests PRIVATE QV_SYNC_PEER="$<TARGET_FILE:qvsyncpeer>")
