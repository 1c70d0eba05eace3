# GoogleTest: Debian's package natively, built from Debian's sources by the cross compiler.
if(CMAKE_CROSSCOMPILING)
    find_path(VEXO_GOOGLETEST_SOURCE CMakeLists.txt
        PATHS /usr/src PATH_SUFFIXES googletest NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${VEXO_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
    # The Windows tests' skip expression alone (see VEXO_WINE_TEST_PROPERTIES below).
    set(_GOOGLETEST_DISCOVER_TESTS_SCRIPT ${PROJECT_BINARY_DIR}/GoogleTestAddTestsStrictSkip.cmake)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/GoogleTestAddTestsStrictSkip.cmake.in
        ${_GOOGLETEST_DISCOVER_TESTS_SCRIPT} @ONLY)
endif()

# How CTest tells the outcome of a Windows test under Wine. Some crashes under Wine still
# exit 0, so a test passes only when it says so; and it fails whenever it exits with
# another status, which wine-run then says in a line of its own: CTest ignores the status
# of a test with a pass expression. A skip expression outweighs both, whatever the
# status, so it must match only GoogleTest's last lines of a skipped run at the very end
# of the output: a test that skips and then fails to end has wine-run's line after them.
set(VEXO_WINE_TEST_PROPERTIES
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\."
    FAIL_REGULAR_EXPRESSION "wine-run: [^\n]* failed with exit status"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] 1 test, listed below:[^\n]*\n\\[  SKIPPED \\] [^\n]*\n$")

# vexo_add_test(NAME SOURCES... [LIBRARIES ...] [PROPERTIES ...]): one GoogleTest program.
function(vexo_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES;PROPERTIES")
    add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    vexo_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main GTest::gmock)
    if(WIN32)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/program-end/EndThreadsBeforeExit.cpp)
    endif()
    set(properties ${ARG_PROPERTIES})
    if(CMAKE_CROSSCOMPILING)
        list(APPEND properties ${VEXO_WINE_TEST_PROPERTIES})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 120
        PROPERTIES ${properties})
endfunction()

# vexo_add_export_test(NAME FILE SYMBOL...): fails unless the Windows binary FILE
# exports every SYMBOL under exactly that name.
function(vexo_add_export_test name file)
    list(JOIN ARGN " " symbols)
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=${file} "-DSYMBOLS=${symbols}"
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckExport.cmake)
endfunction()

# CTest reads this from the build folder. After each run it lists the reasons that
# skipped tests gave, which its own summary leaves out.
configure_file(${PROJECT_SOURCE_DIR}/cmake/CTestCustom.cmake.in
    ${PROJECT_BINARY_DIR}/CTestCustom.cmake @ONLY)
