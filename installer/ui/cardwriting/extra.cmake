# Card writing tests: the main window's test language library ("Text <id>"), the program folder's
# libraries registered into emulated machines.
if(TARGET qvinstallerui_cardwriting_tests)
  add_dependencies(qvinstallerui_cardwriting_tests qvlang_maintest QvDiskImage QvBinCompress QvMount)
  target_compile_definitions(qvinstallerui_cardwriting_tests PRIVATE
                             QV_MAIN_TEST_PROGRAM_DIR="${QV_TEST_BIN_DIR}/mainwindow"
                             QV_PROGRAM_FOLDER="${QV_BIN_DIR}")
endif()
