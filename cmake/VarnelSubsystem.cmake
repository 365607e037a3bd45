# Sources of the current folder (tests/ included) that a unity build compiles on their own.
function(varnel_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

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
  # The headers need C++20: a program built against the installed package gets it from here.
  target_compile_features(${lib} PUBLIC cxx_std_20)
  # The fuzz targets' coverage guidance is wanted in the libraries they read with; the test
  # programs of the same build are left without it (it only slows them).
  if(VARNEL_FUZZ)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  install(TARGETS ${lib} EXPORT varnelTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnel/${name}
    FILES_MATCHING PATTERN "*.h" PATTERN "tests" EXCLUDE)

  if(VARNEL_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    file(GLOB test_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_support.cpp)
    # Every test program starts from the same surroundings (the toolkit's glob finds it there).
    list(APPEND test_support ${PROJECT_SOURCE_DIR}/toolkit/tests/test_surroundings_support.cpp)
    list(REMOVE_DUPLICATES test_support)
    if(tests)
      add_executable(${name}_tests ${tests} ${test_support})
      # GoogleTest's headers dominate a test file's compile: the test programs compile in a few
      # large units unless each file is wanted on its own.
      if(VARNEL_TEST_UNITY)
        set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON)
        # gcc takes a test file included into a unity unit for a header, and warns of every
        # fixture it derives from a file-local one.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          target_compile_options(${name}_tests PRIVATE -Wno-subobject-linkage)
        endif()
      endif()
      target_link_libraries(${name}_tests PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
      # clang marks an AddressSanitizer build only through __has_feature; the tests ask the way
      # gcc answers.
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "sanitize=[a-z,]*address")
        target_compile_definitions(${name}_tests PRIVATE __SANITIZE_ADDRESS__=1)
      endif()
      separate_arguments(test_flags UNIX_COMMAND "${VARNEL_TEST_CXX_FLAGS}")
      target_compile_options(${name}_tests PRIVATE ${test_flags})
      # GoogleTest's headers cost more to compile than most test files: parse them once per target.
      if(VARNEL_PCH)
        target_precompile_headers(${name}_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
      endif()
      file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
      target_compile_definitions(${name}_tests PRIVATE
        VARNEL_TEST_DATA_DIR="${VARNEL_TEST_SOURCE_ROOT}/${folder}/tests/data"
        VARNEL_SOURCE_DIR="${VARNEL_TEST_SOURCE_ROOT}")
      if(TARGET varnel)
        add_dependencies(${name}_tests varnel)
        target_compile_definitions(${name}_tests PRIVATE VARNEL_BINARY="$<TARGET_FILE:varnel>")
      endif()
      # The folder before each name: two programs may hold a test of one name, and ctest
      # keeps one test per name.
      gtest_discover_tests(${name}_tests
        TEST_PREFIX "${name}."
        WORKING_DIRECTORY ${VARNEL_TEST_SOURCE_ROOT}/${folder}/tests
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "LC_ALL=C")
    endif()
  endif()
endfunction()
