# Card writing tests: the main window's test language library ("Text <id>"), the program folder's
# libraries registered into emulated machines, our boot sectors, the stand-in loader files and a
# stand-in compression library that leaves its container half written.
add_library(qv_half_container_compression MODULE ${CMAKE_CURRENT_LIST_DIR}/testing/half_container_compression.cpp)
set_target_properties(qv_half_container_compression PROPERTIES
                      PREFIX "" OUTPUT_NAME QvHalfContainerCompress
                      LIBRARY_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}/cardwriting)
if(TARGET qvinstallerui_cardwriting_tests)
  add_dependencies(qvinstallerui_cardwriting_tests qvlang_maintest QvDiskImage QvBinCompress QvMount
                   qvboot_probes qv_half_container_compression)
  target_include_directories(qvinstallerui_cardwriting_tests PRIVATE ${PROJECT_SOURCE_DIR}/diskimage)
  target_compile_definitions(qvinstallerui_cardwriting_tests PRIVATE
                             QV_MAIN_TEST_PROGRAM_DIR="${QV_TEST_BIN_DIR}/mainwindow"
                             QV_PROGRAM_FOLDER="${QV_BIN_DIR}"
                             QV_BOOT_IMAGE_DIR="${CMAKE_BINARY_DIR}/diskimage/boot"
                             QV_HALF_CONTAINER_COMPRESSION="${QV_TEST_BIN_DIR}/cardwriting/QvHalfContainerCompress.so")
endif()

add_executable(qvinstaller_card_writing_screenshot ${CMAKE_CURRENT_LIST_DIR}/card_writing_screenshot_tool.cpp)
target_link_libraries(qvinstaller_card_writing_screenshot PRIVATE qvinstallerui qvtesting)
target_compile_definitions(qvinstaller_card_writing_screenshot PRIVATE
                           QV_MAIN_TEST_PROGRAM_DIR="${QV_TEST_BIN_DIR}/mainwindow" QV_PROGRAM_FOLDER="${QV_BIN_DIR}")
set_target_properties(qvinstaller_card_writing_screenshot PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR} BUILD_RPATH "${QV_BIN_DIR}")
add_dependencies(qvinstaller_card_writing_screenshot QvDiskImage QvBinCompress QvMount qvlang_english)
find_program(QV_XVFB_RUN xvfb-run)
if(QV_XVFB_RUN)
  add_test(NAME qvinstaller_card_writing_screenshot
           COMMAND ${QV_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   $<TARGET_FILE:qvinstaller_card_writing_screenshot> ${CMAKE_BINARY_DIR}/screenshots)
endif()

# Writing a card through the main window against outside tools (not a test).
qv_add_benchmark(qvinstaller_card_writing_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_writing_bench.cpp
                 LIBS qvinstallerui qvtesting)
if(TARGET qvinstaller_card_writing_bench)
  target_include_directories(qvinstaller_card_writing_bench PRIVATE ${PROJECT_SOURCE_DIR}/diskimage)
  target_compile_definitions(qvinstaller_card_writing_bench PRIVATE
                             QV_MAIN_TEST_PROGRAM_DIR="${QV_TEST_BIN_DIR}/mainwindow" QV_PROGRAM_FOLDER="${QV_BIN_DIR}")
  add_dependencies(qvinstaller_card_writing_bench QvDiskImage QvBinCompress QvMount qvlang_maintest)
endif()
