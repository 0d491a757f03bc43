# How a folder of the tree becomes visible to the targets allowed to use it.
#
# Every include is spelled from the repository root ("profiles/profile_store.h"), but no target
# gets the root as an include directory: that would let any file include any other. Instead each
# folder is linked, alone, into a directory of its own under the build tree, and the target that
# owns the folder puts that directory on its include path. "profiles/..." then resolves only in
# the folder's own target and in the targets that link it, so an include that points up a layer
# fails to compile.

# lumart_expose(<target> <INTERFACE|PUBLIC|PRIVATE> <path>...)
# Each path (a folder or a single file, relative to the root) becomes includable under its own
# name by <target> and, unless PRIVATE, by every target that links <target>.
function(lumart_expose target scope)
    foreach(path IN LISTS ARGN)
        string(REPLACE "/" "_" key "${path}")
        set(base ${PROJECT_BINARY_DIR}/include/${key})
        get_filename_component(parent ${base}/${path} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${base}/${path} SYMBOLIC)
        target_include_directories(${target} ${scope} ${base})
    endforeach()
endfunction()

# lumart_headers_alone(<target> <header>...)
# Compiles each header (relative to the root) in a file of its own that sees only what a target
# linking <target> sees: a header that includes beyond that, or that needs an include it does
# not make itself, fails the build. Built with everything else (lumart_<target>_headers).
function(lumart_headers_alone target)
    set(stubs)
    foreach(header IN LISTS ARGN)
        get_filename_component(name ${header} NAME_WE)
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers/${name}.cpp)
        file(CONFIGURE OUTPUT ${stub} CONTENT "#include \"${header}\"\n")
        list(APPEND stubs ${stub})
    endforeach()
    add_library(${target}_headers OBJECT ${stubs})
    target_link_libraries(${target}_headers PRIVATE ${target} lumart_warnings)
endfunction()

# lumart_core_layer(<folder> SOURCES <file>... [USES <folder>...])
# The static library lumart_<folder> of one core folder. It sees the seam (platform/platform.h),
# its own folder and the layers named in USES, and passes them on to whoever links it. Its
# headers each compile alone against exactly that, so a header that no source of its own layer
# includes cannot point up either.
function(lumart_core_layer folder)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES;USES")
    set(target lumart_${folder})
    add_library(${target} STATIC ${layer_SOURCES})
    lumart_expose(${target} PUBLIC ${folder})
    list(TRANSFORM layer_USES PREPEND lumart_)
    target_link_libraries(${target} PUBLIC lumart_platform ${layer_USES} PRIVATE lumart_warnings)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
        ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    lumart_headers_alone(${target} ${headers})
endfunction()
