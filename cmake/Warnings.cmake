# The warnings our own C++ code is held to, as an interface target that every
# target of ours links (frayline_link_warnings, called at the end of the top
# CMakeLists.txt, so that no target can be forgotten). Third-party code built
# in the tree (GoogleTest for the Windows builds) does not get them, nor does
# the generated loader: they are for C++ only.
#
# Warnings become errors through CMAKE_COMPILE_WARNING_AS_ERROR, which the
# presets set: a build by hand with a newer compiler still builds, and
# `cmake --preset ... --compile-no-warning-as-error` turns it off for one run.

add_library(frayline_warnings INTERFACE)
target_compile_options(frayline_warnings INTERFACE
    "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wpedantic>")

# Links frayline_warnings into every compiled target defined in `directory`
# and in its subdirectories inside the source tree.
function(frayline_link_warnings directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_link_libraries(${target} PRIVATE frayline_warnings)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${subdirectory}" NORMALIZE inSourceTree)
        if(inSourceTree)
            frayline_link_warnings("${subdirectory}")
        endif()
    endforeach()
endfunction()
