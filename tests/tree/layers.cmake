# Proof that the build itself keeps the layers apart: a file that sees what a target linking a
# layer sees must not find the headers of the layers above it, nor of the backends, and must
# find those of the layers below. Each row compiles a one-line file that includes the header;
# a refusal passes only when the compiler reports that very header missing, so a row that fails
# for another reason fails the test.
#
# Rows: REFUSES|ALLOWS, the target whose view is used, the header.
set(LUMART_LAYER_ROWS
    REFUSES lumart_platform profiles/profile_store.h
    REFUSES lumart_profiles input/key_translation.h
    REFUSES lumart_profiles hud/hud_controller.h
    REFUSES lumart_profiles app/app_delegate.h
    REFUSES lumart_input hud/hud_controller.h
    REFUSES lumart_input app/app_delegate.h
    REFUSES lumart_hud profiles/learned_action.h
    REFUSES lumart_hud input/window_target.h
    REFUSES lumart_hud app/app_delegate.h
    REFUSES lumart_app platform/sim/sim_desktop.h
    REFUSES lumart_app platform/x11/x11_display.h
    ALLOWS lumart_input profiles/learned_action.h
    ALLOWS lumart_app profiles/profile_store.h
    ALLOWS lumart_app input/key_translation.h
    ALLOWS lumart_app hud/hud_controller.h
)

set(rows ${LUMART_LAYER_ROWS})
while(rows)
    list(POP_FRONT rows expect target header)
    string(REGEX REPLACE "^lumart_" "" layer ${target})
    string(MAKE_C_IDENTIFIER ${header} name)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/layer_rows/${layer}_${name}.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "#include \"${header}\"\n")
    if(expect STREQUAL REFUSES)
        set(test TreeRules.LayerRefuses.${layer}.${header})
    else()
        set(test TreeRules.LayerAllows.${layer}.${header})
    endif()
    add_test(NAME ${test}
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
            "-I$<JOIN:$<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>,;-I>" ${stub}
        COMMAND_EXPAND_LISTS)
    set_tests_properties(${test} PROPERTIES LABELS tree)
    if(expect STREQUAL REFUSES)
        string(REPLACE "." "\\." pattern ${header})
        set_tests_properties(${test} PROPERTIES
            PASS_REGULAR_EXPRESSION "${pattern}'?:? (No such file|file not found)")
    endif()
endwhile()
