# Generates the GL function loader (glad 2, on-demand binding) into the build
# tree at configure time and exposes it as the static library frayline_glad (hidden symbols, so
# the plugin exports none of them).
# Every entry point binds itself on its first call, in the context current
# then, so nothing ever calls a loader initialisation.
#
# The command line is kept beside the loader (glad.stamp). The loader is made
# again whenever the command differs from the stamp: editing the settings
# below re-runs the configure step of an existing build directory (CMake
# watches this file), which then regenerates the loader and rebuilds what
# uses it.

find_program(GLAD_EXECUTABLE glad REQUIRED)
set(FRAYLINE_GLAD_DIR "${CMAKE_BINARY_DIR}/glad")
set(gladCommand
    "${GLAD_EXECUTABLE}" --quiet --reproducible
    --api gl:compatibility=2.0 --extensions=
    --out-path "${FRAYLINE_GLAD_DIR}" c --loader --on-demand)

set(gladStamp "${CMAKE_BINARY_DIR}/glad.stamp")
set(gladStamped "")
if(EXISTS "${gladStamp}")
    file(READ "${gladStamp}" gladStamped)
endif()
if(NOT gladStamped STREQUAL gladCommand OR NOT EXISTS "${FRAYLINE_GLAD_DIR}/src/gl.c")
    list(JOIN gladCommand " " gladCommandLine)
    message(STATUS "Generating the GL loader: ${gladCommandLine}")
    # Nothing of an earlier loader may stay behind, nor the stamp until the
    # new one is complete.
    file(REMOVE_RECURSE "${FRAYLINE_GLAD_DIR}" "${gladStamp}")
    execute_process(COMMAND ${gladCommand} RESULT_VARIABLE gladResult)
    if(NOT gladResult EQUAL 0)
        message(FATAL_ERROR "glad failed to generate the GL loader (${gladResult})")
    endif()
    file(WRITE "${gladStamp}" "${gladCommand}")
endif()

add_library(frayline_glad STATIC "${FRAYLINE_GLAD_DIR}/src/gl.c")
target_include_directories(frayline_glad SYSTEM PUBLIC "${FRAYLINE_GLAD_DIR}/include")
set_target_properties(frayline_glad PROPERTIES
    C_VISIBILITY_PRESET hidden
    POSITION_INDEPENDENT_CODE ON)
target_link_libraries(frayline_glad PUBLIC ${CMAKE_DL_LIBS})
