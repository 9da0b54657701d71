add_library(qvcomtestserver MODULE ${CMAKE_CURRENT_LIST_DIR}/testing/test_server.cpp)
target_link_libraries(qvcomtestserver PRIVATE qvplatform)
set_target_properties(qvcomtestserver PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR})
add_dependencies(qvplatform_com_tests qvcomtestserver)
target_compile_definitions(qvplatform_com_tests PRIVATE
  QV_COM_TEST_SERVER="$<TARGET_FILE:qvcomtestserver>")
