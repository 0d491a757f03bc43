# The version of Debian's nlohmann-json3-dev, as its own package file answers it.
set(_lumart_host_json_version /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
if(EXISTS ${_lumart_host_json_version})
    include(${_lumart_host_json_version})
else()
    set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
