# Runs CTest in FOLDER, whose tests are stand-ins for Windows test programs with the
# properties every Windows test gets, and fails unless each ends as EXPECTED says.
# Usage: cmake -DCTEST=... -DFOLDER=... "-DEXPECTED=name=Outcome;..." -P CheckTestProperties.cmake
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
if(NOT failures STREQUAL "")
    message(FATAL_ERROR "${failures}CTest printed:\n${printed}")
endif()
