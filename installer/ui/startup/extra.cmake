# Start-up tests: a tool that runs the start-up and prints what it shows (run as other users and
# beside a running copy), and a library whose registration hangs.
add_executable(qvinstaller_startup_check ${CMAKE_CURRENT_LIST_DIR}/startup_check_tool.cpp)
target_link_libraries(qvinstaller_startup_check PRIVATE qvinstallerui)
set_target_properties(qvinstaller_startup_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}
                                                           BUILD_RPATH "${QV_BIN_DIR}")
add_library(qv_slow_registration MODULE ${CMAKE_CURRENT_LIST_DIR}/testing/slow_registration.cpp)
set_target_properties(qv_slow_registration PROPERTIES PREFIX "" OUTPUT_NAME QvSlowRegistration
                                                      LIBRARY_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}/startup)
if(TARGET qvinstallerui_startup_tests)
  add_dependencies(qvinstallerui_startup_tests qvinstaller_startup_check qv_slow_registration
                   QvDiskImage qvlang_maintest qvinstaller qvlang_english qv_default_settings)
  target_compile_definitions(qvinstallerui_startup_tests PRIVATE
                             QV_STARTUP_CHECK="$<TARGET_FILE:qvinstaller_startup_check>"
                             QV_SLOW_REGISTRATION="${QV_TEST_BIN_DIR}/startup/QvSlowRegistration.so"
                             QV_MAIN_TEST_PROGRAM_DIR="${QV_TEST_BIN_DIR}/mainwindow"
                             QV_PROGRAM_FOLDER="${QV_BIN_DIR}")
endif()
