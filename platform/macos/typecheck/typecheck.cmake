# ctest entries that type-check the macOS backend off the Mac (label macos-typecheck): one per
# .mm file, and five that feed the check a mutated copy of a backend file and expect it to be
# rejected, so a check that has stopped checking fails too. Each is skipped, with the reason in
# its output, on a machine without clang or the arm64 headers (and fails there under CI=true).
set(LUMART_TYPECHECK ${CMAKE_CURRENT_LIST_DIR}/check-mm)

foreach(source IN LISTS LUMART_MACOS_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    add_test(NAME macos_typecheck.${name} COMMAND ${LUMART_TYPECHECK} ${source})
    list(APPEND LUMART_TYPECHECK_TESTS macos_typecheck.${name})
endforeach()

# A selector no class declares.
add_test(NAME macos_typecheck_rejects.unknown_selector
    COMMAND ${LUMART_TYPECHECK}
        --mutate "s/\\[sharedApplication() run\\]/[sharedApplication() runAll]/"
        --expect "no visible @interface for 'NSApplication' declares the selector 'runAll'"
        ${CMAKE_CURRENT_SOURCE_DIR}/application.mm)
# An argument of the wrong type: the watch instead of its tap's mach port.
add_test(NAME macos_typecheck_rejects.wrong_argument_type
    COMMAND ${LUMART_TYPECHECK}
        --mutate "s/CGEventTapEnable(port_, on)/CGEventTapEnable(this, on)/"
        --expect "no matching function for call to 'CGEventTapEnable'"
        ${CMAKE_CURRENT_SOURCE_DIR}/event_tap.mm)
# A macOS 14 call sent directly on the macOS 13 target, built with the 14 SDK: only the message
# sent by name gets past the availability check.
add_test(NAME macos_typecheck_rejects.unguarded_macos14_call
    COMMAND ${LUMART_TYPECHECK} --declared-sdk 14
        --mutate "s/\\[application performSelector:@selector(activate)\\]/[application activate]/"
        --expect "'activate' is only available on macOS 14.0 or newer"
        ${CMAKE_CURRENT_SOURCE_DIR}/alert.mm)
# A call that only the macOS 14 SDK declares, outside the SDK guard: with the 13 SDK there is no
# such selector, with the 14 SDK it is unguarded on the macOS 13 target.
set(LUMART_CALL_WITHOUT_SDK_GUARD
    --mutate "s/\\[application activateIgnoringOtherApps:YES\\]/[application activate]/"
    --expect "declares the selector 'activate'|'activate' is only available on macOS 14.0"
    ${CMAKE_CURRENT_SOURCE_DIR}/alert.mm)
add_test(NAME macos_typecheck_rejects.call_without_sdk_guard
    COMMAND ${LUMART_TYPECHECK} ${LUMART_CALL_WITHOUT_SDK_GUARD})
# A figure of mac_values.h that is not the SDK's: the panel one level above the floating level.
set(LUMART_FIGURE_NOT_THE_SDKS
    --mutate "s/static_assert(kPanelLevel == NSFloatingWindowLevel)/static_assert(kPanelLevel + 1 == NSFloatingWindowLevel)/"
    --expect "static_assert failed|static assertion failed"
    ${CMAKE_CURRENT_SOURCE_DIR}/message_panel.mm)
add_test(NAME macos_typecheck_rejects.figure_not_the_sdks
    COMMAND ${LUMART_TYPECHECK} ${LUMART_FIGURE_NOT_THE_SDKS})
list(APPEND LUMART_TYPECHECK_TESTS macos_typecheck_rejects.unknown_selector
    macos_typecheck_rejects.wrong_argument_type macos_typecheck_rejects.unguarded_macos14_call
    macos_typecheck_rejects.call_without_sdk_guard macos_typecheck_rejects.figure_not_the_sdks)

set_tests_properties(${LUMART_TYPECHECK_TESTS} PROPERTIES
    LABELS macos-typecheck
    SKIP_RETURN_CODE 77
    ENVIRONMENT "LUMART_SOURCE_DIR=${PROJECT_SOURCE_DIR}")

# The backend's headers are plain C++ outside Objective-C: each compiles on its own with the
# host's C++ compiler, so no Objective-C type can reach a file that is not Objective-C++.
file(GLOB LUMART_MACOS_HEADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
foreach(header IN LISTS LUMART_MACOS_HEADERS)
    get_filename_component(name ${header} NAME_WE)
    get_filename_component(file ${header} NAME)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/plain_cxx/${name}.cpp)
    file(WRITE ${stub} "#include \"platform/macos/${file}\"\n")
    add_test(NAME macos_header_is_plain_cxx.${name}
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror
            -I ${PROJECT_SOURCE_DIR} ${stub})
    set_tests_properties(macos_header_is_plain_cxx.${name} PROPERTIES LABELS macos-typecheck)
endforeach()

# The same files against Apple's real SDK headers (label macos-sdk), one entry per .mm file, each
# checked with every SDK folder in LUMART_MACOS_SDKS, and the mistake the SDK guard prevents,
# which every SDK must reject. The folders are read when the tests run, unless given here when
# configuring; without any the entries are skipped with a message.
set(LUMART_MACOS_SDKS "$ENV{LUMART_MACOS_SDKS}" CACHE STRING
    "macOS SDK folders (':'- or ';'-separated) to check the backend against; kept outside the tree")
foreach(source IN LISTS LUMART_MACOS_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    add_test(NAME macos_sdk.${name} COMMAND ${LUMART_TYPECHECK} --apple-sdks ${source})
    list(APPEND LUMART_SDK_TESTS macos_sdk.${name})
endforeach()
add_test(NAME macos_sdk_rejects.call_without_sdk_guard
    COMMAND ${LUMART_TYPECHECK} --apple-sdks ${LUMART_CALL_WITHOUT_SDK_GUARD})
add_test(NAME macos_sdk_rejects.figure_not_the_sdks
    COMMAND ${LUMART_TYPECHECK} --apple-sdks ${LUMART_FIGURE_NOT_THE_SDKS})
list(APPEND LUMART_SDK_TESTS macos_sdk_rejects.call_without_sdk_guard
    macos_sdk_rejects.figure_not_the_sdks)
set(LUMART_SDK_ENVIRONMENT "LUMART_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
if(LUMART_MACOS_SDKS)
    string(REPLACE ";" ":" sdks "${LUMART_MACOS_SDKS}")
    list(APPEND LUMART_SDK_ENVIRONMENT "LUMART_MACOS_SDKS=${sdks}")
endif()
set_tests_properties(${LUMART_SDK_TESTS} PROPERTIES
    LABELS macos-sdk
    SKIP_RETURN_CODE 77
    ENVIRONMENT "${LUMART_SDK_ENVIRONMENT}")

# The agent linked off the Mac (label macos-link): the backend and the core compiled for arm64
# and x86_64 against each SDK in LUMART_MACOS_SDKS, linked with ld64.lld into one universal
# executable for macOS 13, read back (minos, load commands, weak imports), and the newest SDK's
# objects linked against the oldest SDK's stubs. libSystem's and libc++'s stubs come from
# LUMART_MACOS_LIBSTUBS; without either folder the entries are skipped with a message.
set(LUMART_MACOS_LIBSTUBS "$ENV{LUMART_MACOS_LIBSTUBS}" CACHE PATH
    "Folder with libSystem's, libc++'s and libc++abi's .tbd stubs for the link check; kept outside the tree")
set(LUMART_LINK_CHECK ${CMAKE_CURRENT_LIST_DIR}/check-link)
add_test(NAME macos_link.universal_app COMMAND ${LUMART_LINK_CHECK})
# @available: its check is a helper of the compiler's runtime library, which Debian's clang
# does not ship and the SDK does not export.
add_test(NAME macos_link_rejects.availability_helper
    COMMAND ${LUMART_LINK_CHECK}
        --mutate "s/\\[\\[NSProcessInfo processInfo\\] isOperatingSystemAtLeastVersion:sonoma\\]/@available(macOS 14, *)/"
        --expect "undefined symbol: ___isPlatformVersionAtLeast"
        ${CMAKE_CURRENT_SOURCE_DIR}/alert.mm)
# A class that came with macOS 14, used on the macOS 13 target: a weak import.
add_test(NAME macos_link_rejects.class_newer_than_13
    COMMAND ${LUMART_LINK_CHECK}
        --mutate "s/^int runAlert(const AlertContent& content) {$/&\\n    (void)[NSMenuItemBadge class];/"
        --expect "weak imports"
        ${CMAKE_CURRENT_SOURCE_DIR}/alert.mm)
set(LUMART_LINK_ENVIRONMENT ${LUMART_SDK_ENVIRONMENT})
if(LUMART_MACOS_LIBSTUBS)
    list(APPEND LUMART_LINK_ENVIRONMENT "LUMART_MACOS_LIBSTUBS=${LUMART_MACOS_LIBSTUBS}")
endif()
set_tests_properties(macos_link.universal_app macos_link_rejects.availability_helper
    macos_link_rejects.class_newer_than_13 PROPERTIES
    LABELS macos-link
    SKIP_RETURN_CODE 77
    ENVIRONMENT "${LUMART_LINK_ENVIRONMENT}")
