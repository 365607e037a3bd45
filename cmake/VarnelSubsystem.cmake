# What marks test code whose texts or files depend on where the temporary directory is.
set(VARNEL_TMPDIR_USE "TMPDIR|TestTempDir|TestMakeScratchDir|ScratchDir|mkdtemp|temp_directory_path|\"/tmp")

# Sets <out> to the file names of the test helpers (tests/ headers and support files) that use the
# temporary directory themselves, through their own .cpp, or through a helper they include.
function(varnel_tmpdir_helpers out)
  get_property(known GLOBAL PROPERTY VARNEL_TMPDIR_HELPERS SET)
  if(known)
    get_property(helpers GLOBAL PROPERTY VARNEL_TMPDIR_HELPERS)
    set(${out} ${helpers} PARENT_SCOPE)
    return()
  endif()
  file(GLOB files RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/*/tests/*.h ${PROJECT_SOURCE_DIR}/*/tests/*.cpp
    ${PROJECT_SOURCE_DIR}/*/tests/*/*.h ${PROJECT_SOURCE_DIR}/*/tests/*/*.cpp)
  list(FILTER files EXCLUDE REGEX "^build")
  set(helpers)
  set(pending)
  foreach(f IN LISTS files)
    file(READ ${PROJECT_SOURCE_DIR}/${f} text)
    # Helpers go by file name: some are included from beside them, without their folder.
    get_filename_component(header ${f} NAME_WE)
    set(header ${header}.h)
    if(text MATCHES "${VARNEL_TMPDIR_USE}")
      list(APPEND helpers ${header})
    elseif(f MATCHES "\\.h$")
      list(APPEND pending ${f})
    endif()
  endforeach()
  # Headers that include a marked helper are marked in turn, until nothing changes.
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    foreach(f IN LISTS pending)
      file(STRINGS ${PROJECT_SOURCE_DIR}/${f} includes REGEX "^#include \"")
      foreach(h IN LISTS helpers)
        if(includes MATCHES "[\"/]${h}\"")
          get_filename_component(name ${f} NAME)
          list(APPEND helpers ${name})
          list(REMOVE_ITEM pending ${f})
          set(changed TRUE)
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES helpers)
  set_property(GLOBAL PROPERTY VARNEL_TMPDIR_HELPERS ${helpers})
  set(${out} ${helpers} PARENT_SCOPE)
endfunction()

# Gives the label "paths" to the tests of <target> that make or print paths under the temporary
# directory, so that the test command can run just those once more under a long TMPDIR. The
# label goes by suite: every suite of a test file that uses the temporary directory, directly or
# through a helper.
function(varnel_label_path_tests target)
  varnel_tmpdir_helpers(helpers)
  set(suites)
  foreach(src IN LISTS ARGN)
    file(READ ${src} text)
    set(uses FALSE)
    if(text MATCHES "${VARNEL_TMPDIR_USE}")
      set(uses TRUE)
    else()
      foreach(h IN LISTS helpers)
        if(text MATCHES "#include \"([^\"]*/)?${h}\"")
          set(uses TRUE)
          break()
        endif()
      endforeach()
    endif()
    if(uses)
      string(REGEX MATCHALL "TEST(_F|_P)?\\([ \n]*[A-Za-z0-9_]+" heads "${text}")
      foreach(head IN LISTS heads)
        string(REGEX REPLACE ".*[( \n]" "" suite "${head}")
        list(APPEND suites ${suite})
      endforeach()
    endif()
  endforeach()
  if(NOT suites)
    return()
  endif()
  list(REMOVE_DUPLICATES suites)
  # Runs in CTest after the discovered tests are known (listed in <target>_TESTS); a test name
  # is <suite>.<test>, or <instance>/<suite>.<test>/<n> for a parameterised one.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_path_labels.cmake)
  file(WRITE ${script}
    "set(path_suites ${suites})\n"
    "foreach(t IN LISTS ${target}_TESTS)\n"
    "  string(REGEX REPLACE \"^([^./]*/)?([^./]+)\\\\..*\" \"\\\\2\" suite \"\${t}\")\n"
    "  list(FIND path_suites \"\${suite}\" at)\n"
    "  if(at GREATER -1)\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES LABELS paths)\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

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
    if(tests)
      add_executable(${name}_tests ${tests} ${test_support})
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
      varnel_label_path_tests(${name}_tests ${tests})
    endif()
  endif()
endfunction()
