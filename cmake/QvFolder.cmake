# Builds one library from every source of a folder tree, and one test program per subfolder from its
# *_test.cpp files, so that subsystems can grow side by side without editing a shared list.
# A subfolder may add its own rules in a file named extra.cmake (included after the library exists).
#
# Globbing is safe here because the rule is the file name, not a list someone must keep: every
# .cpp/.c below the folder is library code unless it ends in _test, _fuzz, _bench or _tool or lies
# in a testing/ folder, and CONFIGURE_DEPENDS re-runs the glob when files come or go.
#
# With EXPORTS <version script>, the library is a module with an interface: its code is built once
# as the object library <target>_code (hidden visibility; what the tests, tools and benchmarks link),
# and the shipped <target> exports only the names the version script lists, which the test
# <target>_exports checks with nm. Without it, the tests link <target> itself.
function(qv_folder_library target type)
  cmake_parse_arguments(L "" "OUTPUT_NAME;EXPORTS" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(lib_sources)
  foreach(src ${all_sources})
    if(NOT src MATCHES "(_test|_fuzz|_bench|_tool)\\.(cpp|c)$" AND NOT src MATCHES "/testing/")
      list(APPEND lib_sources ${src})
    endif()
  endforeach()

  if(L_EXPORTS)
    set(code ${target}_code)
    add_library(${code} OBJECT ${lib_sources})
    set_target_properties(${code} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${code} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${code} PUBLIC ${L_LIBS})
    add_library(${target} ${type})
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${code} PUBLIC ${L_LIBS})
    target_link_options(${target} PRIVATE "LINKER:--version-script=${L_EXPORTS}")
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${L_EXPORTS})
    add_test(NAME ${target}_exports
             COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:${target}> -DEXPORTS=${L_EXPORTS}
                     -P ${PROJECT_SOURCE_DIR}/cmake/QvCheckExports.cmake)
  else()
    set(code ${target})
    add_library(${target} ${type} ${lib_sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${L_LIBS})
  endif()
  if(L_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${L_OUTPUT_NAME})
  endif()

  file(GLOB subdirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${subdirs} ${CMAKE_CURRENT_SOURCE_DIR})
    if(IS_DIRECTORY ${dir})
      file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
      if(tests)
        get_filename_component(sub ${dir} NAME)
        qv_add_test(${target}_${sub}_tests SOURCES ${tests} LIBS ${code} ${L_TEST_LIBS})
      endif()
      if(EXISTS ${dir}/extra.cmake)
        include(${dir}/extra.cmake)
      endif()
    endif()
  endforeach()
endfunction()

# A benchmark: built with QV_BUILD_BENCHMARKS into build/bench, run by hand (never a test); each
# prints its own figures beside a reference tool's. With GOOGLE_BENCHMARK it links the benchmark
# library and is left out when that library is missing.
function(qv_add_benchmark name)
  cmake_parse_arguments(B "GOOGLE_BENCHMARK" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QV_BUILD_BENCHMARKS OR (B_GOOGLE_BENCHMARK AND NOT benchmark_FOUND))
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  if(B_GOOGLE_BENCHMARK)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
                                           BUILD_RPATH "${QV_BIN_DIR}")
endfunction()
