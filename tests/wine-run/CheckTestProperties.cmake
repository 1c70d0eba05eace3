# Runs CTest in FOLDER, whose tests are stand-ins for Windows test programs with the
# properties every Windows test gets, and fails unless each ends as EXPECTED says; and
# unless the test SAMPLE of the build in BUILD, as GoogleTest's discovery registered it,
# has exactly the stand-ins' pass, fail and skip expressions.
# Usage: cmake -DCTEST=... -DFOLDER=... "-DEXPECTED=name=Outcome;..." -DBUILD=... -DSAMPLE=...
#        -P CheckTestProperties.cmake
execute_process(COMMAND ${CTEST} --test-dir "${FOLDER}" OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
set(failures "")
foreach(expectation IN LISTS EXPECTED)
    string(REPLACE "=" ";" expectation "${expectation}")
    list(GET expectation 0 name)
    list(GET expectation 1 outcome)
    # "   Passed", "***Skipped", "***Failed  <reason>", "***Exception: <kind>"
    if(NOT printed MATCHES "#[0-9]+: ${name} \\.+ *\\**([A-Za-z]+)")
        string(APPEND failures "${name} did not run\n")
    elseif(NOT CMAKE_MATCH_1 STREQUAL outcome)
        string(APPEND failures "${name}: ${CMAKE_MATCH_1} instead of ${outcome}\n")
    endif()
endforeach()
# The expressions of a test, one line each, as CTest lists them.
function(expressions out folder test)
    execute_process(COMMAND ${CTEST} --test-dir "${folder}" -R "^${test}$" --show-only=json-v1
        OUTPUT_VARIABLE listed ERROR_QUIET)
    set(found "")
    string(JSON count LENGTH "${listed}" tests 0 properties)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON name GET "${listed}" tests 0 properties ${index} name)
        if(name MATCHES "_REGULAR_EXPRESSION$")
            string(JSON value GET "${listed}" tests 0 properties ${index} value)
            list(APPEND found "${name} ${value}")
        endif()
    endforeach()
    list(SORT found)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()
expressions(stand_in "${FOLDER}" passes)
expressions(sample "${BUILD}" "${SAMPLE}")
if(NOT sample STREQUAL stand_in)
    string(APPEND failures "${SAMPLE} has the expressions\n${sample}\ninstead of\n${stand_in}\n")
endif()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "${failures}CTest printed:\n${printed}")
endif()
