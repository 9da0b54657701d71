# Card writing tests: the main window's test language library ("Text <id>"), the program folder's
# libraries registered into emulated machines, our boot sectors and the stand-in loader files.
if(TARGET qvinstallerui_cardwriting_tests)
  add_dependencies(qvinstallerui_cardwriting_tests qvlang_maintest QvDiskImage QvBinCompress QvMount
                   qvboot_probes)
  target_include_directories(qvinstallerui_cardwriting_tests PRIVATE ${PROJECT_SOURCE_DIR}/diskimage)
  target_compile_definitions(qvinstallerui_cardwriting_tests PRIVATE
                             QV_MAIN_TEST_PROGRAM_DIR="${QV_TEST_BIN_DIR}/mainwindow"
                             QV_PROGRAM_FOLDER="${QV_BIN_DIR}"
                             QV_BOOT_IMAGE_DIR="${CMAKE_BINARY_DIR}/diskimage/boot")
endif()
