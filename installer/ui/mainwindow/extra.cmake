# Main window tests: a language library of their own ("Text <id>"), the disk image library they
# register into an emulated machine, and a screenshot of the main window under Xvfb.
qv_add_language_library(qvlang_maintest SOURCE ${CMAKE_CURRENT_LIST_DIR}/testing/main_test_language.txt
                        OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}/mainwindow OUTPUT_NAME QvMainTestLanguage)
set(QV_MAIN_TEST_DEFINITIONS QV_MAIN_TEST_PROGRAM_DIR="${QV_TEST_BIN_DIR}/mainwindow"
                             QV_PROGRAM_FOLDER="${QV_BIN_DIR}")
if(TARGET qvinstallerui_mainwindow_tests)
  add_dependencies(qvinstallerui_mainwindow_tests qvlang_maintest QvDiskImage QvBinCompress)
  target_compile_definitions(qvinstallerui_mainwindow_tests PRIVATE ${QV_MAIN_TEST_DEFINITIONS})
  # Key presses that go through the shortcut map as the operator's do.
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(qvinstallerui_mainwindow_tests PRIVATE Qt6::Test)
endif()

add_executable(qvinstaller_main_window_screenshot ${CMAKE_CURRENT_LIST_DIR}/main_window_screenshot_tool.cpp)
target_link_libraries(qvinstaller_main_window_screenshot PRIVATE qvinstallerui qvtesting)
target_compile_definitions(qvinstaller_main_window_screenshot PRIVATE ${QV_MAIN_TEST_DEFINITIONS})
set_target_properties(qvinstaller_main_window_screenshot PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR} BUILD_RPATH "${QV_BIN_DIR}")
add_dependencies(qvinstaller_main_window_screenshot QvDiskImage qvlang_english qv_default_settings)
find_program(QV_XVFB_RUN xvfb-run)
if(QV_XVFB_RUN)
  add_test(NAME qvinstaller_main_window_screenshot
           COMMAND ${QV_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   $<TARGET_FILE:qvinstaller_main_window_screenshot> ${CMAKE_BINARY_DIR}/screenshots)
endif()

# Saving a card through the main window against the library's own save (not a test).
qv_add_benchmark(qvinstaller_imaging_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/imaging_bench.cpp
                 LIBS qvinstallerui qvtesting)
if(TARGET qvinstaller_imaging_bench)
  target_compile_definitions(qvinstaller_imaging_bench PRIVATE ${QV_MAIN_TEST_DEFINITIONS})
  add_dependencies(qvinstaller_imaging_bench QvDiskImage qvlang_maintest)
endif()
