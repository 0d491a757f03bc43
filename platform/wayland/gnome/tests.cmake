# The GNOME driver's tests, included from platform/wayland/CMakeLists.txt once the agent and the
# test reader are targets. The extension's install, everywhere the agent builds:
add_executable(lumart_wayland_gnome_tests tests/gnome_extension_test.cpp)
target_link_libraries(lumart_wayland_gnome_tests PRIVATE lumart_wayland_gnome GTest::gtest
    GTest::gtest_main lumart_warnings)
gtest_discover_tests(lumart_wayland_gnome_tests DISCOVERY_TIMEOUT 60)

# The agent end to end on a private headless GNOME Shell (tests/gnome_e2e): one ctest test per
# case, labelled e2e.gnome; skipped (exit 77) where gnome-shell or a session bus cannot be had.
set(LUMART_GNOME_E2E ${PROJECT_SOURCE_DIR}/tests/gnome_e2e/cases.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LUMART_GNOME_E2E})
execute_process(COMMAND ${LUMART_SYSTEM_PYTHON} ${LUMART_GNOME_E2E} --list
    OUTPUT_VARIABLE LUMART_GNOME_CASES RESULT_VARIABLE LUMART_GNOME_LIST_RESULT
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT LUMART_GNOME_LIST_RESULT EQUAL 0)
    message(FATAL_ERROR "tests/gnome_e2e/cases.py --list failed")
endif()
string(REPLACE "\n" ";" LUMART_GNOME_CASES "${LUMART_GNOME_CASES}")
foreach(CASE IN LISTS LUMART_GNOME_CASES)
    add_test(NAME e2e.gnome.${CASE}
        COMMAND ${LUMART_SYSTEM_PYTHON} ${LUMART_GNOME_E2E}
            --agent $<TARGET_FILE:lumart-yon-wayland>
            --reader $<TARGET_FILE:lumart_wayland_test_reader>
            --shots ${CMAKE_CURRENT_BINARY_DIR}/e2e-gnome-shots
            ${CASE})
    # The Shell draws with the CPU (llvmpipe): two of them at once are a load of their own.
    set_tests_properties(e2e.gnome.${CASE} PROPERTIES LABELS "e2e;e2e.gnome"
        TIMEOUT 240 PROCESSORS 2 SKIP_RETURN_CODE 77)
endforeach()
