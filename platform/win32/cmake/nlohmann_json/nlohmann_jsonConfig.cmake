# nlohmann/json for the cross-build, from Debian's nlohmann-json3-dev. Its own package file
# would add /usr/include to the include path, which puts glibc's headers before MinGW's; only
# the library's own folder is exposed here, through a folder of the build tree that links to it.
set(LUMART_HOST_JSON_HEADERS /usr/include/nlohmann)
if(NOT EXISTS ${LUMART_HOST_JSON_HEADERS}/json.hpp)
    set(nlohmann_json_FOUND FALSE)
    set(nlohmann_json_NOT_FOUND_MESSAGE "needs nlohmann-json3-dev (${LUMART_HOST_JSON_HEADERS})")
    return()
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
    set(_lumart_json_root ${CMAKE_BINARY_DIR}/host-json)
    file(MAKE_DIRECTORY ${_lumart_json_root})
    if(NOT EXISTS ${_lumart_json_root}/nlohmann)
        file(CREATE_LINK ${LUMART_HOST_JSON_HEADERS} ${_lumart_json_root}/nlohmann SYMBOLIC)
    endif()
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${_lumart_json_root})
endif()
