# cmake -DPROGRAM=<lumart-yon> -DPAGE=<lumart-yon.1> -P check-manual-page.cmake
# Fails unless the manual page names every option `lumart-yon --help` prints, and no other.

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help exited with ${status}")
endif()
file(READ ${PAGE} page)
string(REPLACE "\\-" "-" page "${page}")

# An option is a dash or two and a word, after a blank or a comma, as in "  -v, --verbose".
function(options_in text out)
    string(REGEX MATCHALL "[ ,\n]--?[A-Za-z][A-Za-z-]*" found "${text}")
    set(options "")
    foreach(option IN LISTS found)
        string(SUBSTRING "${option}" 1 -1 option)
        list(APPEND options "${option}")
    endforeach()
    list(REMOVE_DUPLICATES options)
    list(SORT options)
    set(${out} "${options}" PARENT_SCOPE)
endfunction()

options_in("${help}" help_options)
options_in("${page}" page_options)
if(NOT help_options)
    message(FATAL_ERROR "found no option in the output of ${PROGRAM} --help")
endif()
if(NOT help_options STREQUAL page_options)
    message(FATAL_ERROR "--help names the options ${help_options}; ${PAGE} names "
        "${page_options}")
endif()
message(STATUS "the manual page names the options of --help: ${help_options}")
