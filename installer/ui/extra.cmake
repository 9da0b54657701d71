# User-interface tests: a small language library of their own, and screenshots of the dialogs
# under Xvfb.
if(NOT TARGET qvlang_uitest)
  qv_add_language_library(qvlang_uitest SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/testing/test_language.txt
                          OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}/language OUTPUT_NAME QvTestLanguage)
  foreach(test_target qvinstallerui_ui_tests qvinstallerui_forms_tests)
    if(TARGET ${test_target})
      add_dependencies(${test_target} qvlang_uitest)
      add_dependencies(${test_target} qvlang_english qv_default_settings)
      target_compile_definitions(${test_target} PRIVATE
                                 QV_TEST_LANGUAGE_DIR="${QV_TEST_BIN_DIR}/language"
                                 QV_PROGRAM_FOLDER="${QV_BIN_DIR}")
    endif()
  endforeach()

  # Key presses that reach the dialogs' controls as the operator's do.
  if(TARGET qvinstallerui_forms_tests)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(qvinstallerui_forms_tests PRIVATE Qt6::Test)
  endif()

  add_executable(qvinstaller_dialog_screenshots
                 ${CMAKE_CURRENT_SOURCE_DIR}/forms/dialog_screenshots_tool.cpp)
  target_link_libraries(qvinstaller_dialog_screenshots PRIVATE qvinstallerui)
  target_compile_definitions(qvinstaller_dialog_screenshots PRIVATE QV_PROGRAM_FOLDER="${QV_BIN_DIR}")
  set_target_properties(qvinstaller_dialog_screenshots PROPERTIES
                        RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR} BUILD_RPATH "${QV_BIN_DIR}")
  add_dependencies(qvinstaller_dialog_screenshots qvlang_english qv_default_settings)
  find_program(QV_XVFB_RUN xvfb-run)
  if(QV_XVFB_RUN)
    add_test(NAME qvinstaller_dialog_screenshots
             COMMAND ${QV_XVFB_RUN} -a -s "-screen 0 1024x768x24"
                     $<TARGET_FILE:qvinstaller_dialog_screenshots> ${CMAKE_BINARY_DIR}/screenshots)
  endif()
endif()
