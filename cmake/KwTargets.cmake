# Common settings of the project's own targets.
add_library(kw_warnings INTERFACE)
target_compile_options(kw_warnings INTERFACE -Wall -Wextra)

if(KW_SANITIZE OR KW_FUZZ)
  # Our own code also gets UndefinedBehaviorSanitizer (JUCE and the libraries get AddressSanitizer only).
  # A double converted to an integer it does not fit is undefined too, but not part of "undefined".
  target_compile_options(kw_warnings INTERFACE -fsanitize=undefined,float-cast-overflow
                                               -fno-sanitize-recover=undefined,float-cast-overflow)
endif()

# kw_add_library(NAME folder-relative sources globbed from the current folder)
# Every *.cpp below the calling folder (except tests) belongs to the library.
function(kw_add_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${sources})
  kw_ensure_sources(${name})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE kw_warnings ${ARG_PRIVATE_LIBS})
endfunction()

# kw_add_test(NAME LIBS... LABELS... [STANDIN] [XVFB]): one GoogleTest executable from every *.cpp of the
# calling folder (fuzz/ folders excluded: their entry points are built by the fuzz set-up), registered with
# CTest. Tests see KW_TEST_SOURCE_DIR (their folder) and KW_SOURCE_ROOT.
# With XVFB, every run of the program (test discovery included) happens under its own X server
# (tools/xvfb-test), because JUCE opens the X display as soon as anything asks for the desktop; such tests also
# see KW_TEST_OUTPUT_DIR, a folder of the build for files to look at afterwards (screenshots).
# With STANDIN, CTest starts the local stand-in of the vendor's services once for the executable as a
# fixture (tools/standin/fixture.py) and the tests find it through KW_STANDIN_INFO; run directly, the
# program starts a stand-in of its own on first use.
function(kw_add_test name)
  cmake_parse_arguments(ARG "STANDIN;XVFB" "" "LIBS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/fuzz/")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main kw_warnings)
  # Tables of cases leave out the members that keep their defaults.
  target_compile_options(${name} PRIVATE -Wno-missing-field-initializers)
  target_compile_definitions(${name} PRIVATE
    KW_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    KW_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
  if(ARG_XVFB)
    target_compile_definitions(${name} PRIVATE KW_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output")
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/xvfb-test)
  endif()
  include(GoogleTest)
  if(NOT ARG_STANDIN)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${ARG_LABELS}")
    return()
  endif()

  target_link_libraries(${name} PRIVATE kw_test_standin)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/standin)
  add_test(NAME ${name}_standin_start
    COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/standin/fixture.py start --dir ${dir})
  add_test(NAME ${name}_standin_stop
    COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/standin/fixture.py stop --dir ${dir})
  set_tests_properties(${name}_standin_start PROPERTIES FIXTURES_SETUP ${name}_standin LABELS "${ARG_LABELS}" TIMEOUT 120)
  set_tests_properties(${name}_standin_stop PROPERTIES FIXTURES_CLEANUP ${name}_standin LABELS "${ARG_LABELS}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES LABELS "${ARG_LABELS}" FIXTURES_REQUIRED ${name}_standin
               ENVIRONMENT "KW_STANDIN_INFO=${dir}/ports.json")
endfunction()

# A library whose folder has no sources yet still exists, so that others can link it.
file(WRITE ${CMAKE_BINARY_DIR}/kw_empty.cpp "// intentionally empty\n")
function(kw_ensure_sources target)
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(NOT srcs)
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/kw_empty.cpp)
  endif()
endfunction()
