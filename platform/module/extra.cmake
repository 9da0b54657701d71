# The language library the module tests load: it lies beside the test program, which is the program
# folder of that test.
add_library(QvTestStrings MODULE ${CMAKE_CURRENT_LIST_DIR}/testing/test_string_table.cpp)
target_include_directories(QvTestStrings PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../include)
set_target_properties(QvTestStrings PROPERTIES PREFIX "" SUFFIX ".so"
                                               LIBRARY_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR})
add_dependencies(qvplatform_module_tests QvTestStrings)
