# One static library per subsystem folder, with its GoogleTest executable beside it.
#   varnel_add_subsystem(<name> [DEPS <targets>...] [SYSTEM_LIBS <libs>...])
# Sources are the folder's *.cpp files (not recursive); tests are tests/*_test.cpp.
function(varnel_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT srcs)
    return()  # a folder whose first sources are still to come
  endif()
  # Library dependencies whose folders hold no sources yet are left out.
  set(deps)
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep} OR NOT dep MATCHES "^varnel_")
      list(APPEND deps ${dep})
    endif()
  endforeach()
  set(lib varnel_${name})
  add_library(${lib} STATIC ${srcs})
  add_library(varnel::${name} ALIAS ${lib})
  target_include_directories(${lib} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/varnel>)
  target_link_libraries(${lib} PUBLIC ${deps} ${ARG_SYSTEM_LIBS})
  install(TARGETS ${lib} EXPORT varnelTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnel/${name}
    FILES_MATCHING PATTERN "*.h" PATTERN "tests" EXCLUDE)

  if(VARNEL_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    file(GLOB test_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_support.cpp)
    if(tests)
      add_executable(${name}_tests ${tests} ${test_support})
      target_link_libraries(${name}_tests PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${name}_tests PRIVATE
        VARNEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        VARNEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      if(TARGET varnel)
        add_dependencies(${name}_tests varnel)
        target_compile_definitions(${name}_tests PRIVATE VARNEL_BINARY="$<TARGET_FILE:varnel>")
      endif()
      gtest_discover_tests(${name}_tests
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "LC_ALL=C")
    endif()
  endif()
endfunction()
