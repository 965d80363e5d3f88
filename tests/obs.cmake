# The OBS module in a headless libobs of the project's own (tests/obs): under
# Xvfb, image sources through Frayline filters, every frame compared with
# frayline-render. Included at the end of tests/CMakeLists.txt; the module is
# built where libobs is installed.
if(NOT TARGET frayline_obs)
    return()
endif()

# OBS's module entry points and nothing else in the dynamic symbol table.
add_test(NAME obs_module.exports
    COMMAND sh -c "exports=$(\"$1\" -D --defined-only \"$0\" | awk '{print $NF}' | sort) && echo \"$exports\" && echo \"$exports\" | grep -qx obs_module_load && echo \"$exports\" | grep -qx obs_module_ver && ! echo \"$exports\" | grep -v '^obs_module_'"
            "$<TARGET_FILE:frayline_obs>" "${CMAKE_NM}")
set_tests_properties(obs_module.exports PROPERTIES LABELS obs)

if(NOT TARGET frayline-render)
    return()
endif()
find_package(PNG)
find_package(X11)
find_package(Python3 COMPONENTS Interpreter)
if(NOT PNG_FOUND OR NOT X11_FOUND OR NOT FRAYLINE_OBS_IMAGE_SOURCE OR NOT FRAYLINE_OBS_DATA
   OR NOT Python3_FOUND)
    message(STATUS "OBS harness: not built (needs libpng, libx11, OBS's image-source.so and data, Python)")
    return()
endif()

add_executable(frayline_obs_harness obs/ObsHarness.cpp)
target_link_libraries(frayline_obs_harness PRIVATE PkgConfig::LIBOBS PNG::PNG X11::X11 EGL
                                                   ${CMAKE_DL_LIBS})
target_compile_definitions(frayline_obs_harness PRIVATE
    FRAYLINE_OBS_IMAGE_SOURCE="${FRAYLINE_OBS_IMAGE_SOURCE}"
    FRAYLINE_OBS_DATA="${FRAYLINE_OBS_DATA}")
add_dependencies(frayline_obs_harness frayline_obs)

foreach(case "frames on" "frames off" "missing on")
    separate_arguments(words UNIX_COMMAND "${case}")
    list(GET words 0 scenario)
    list(GET words 1 sharing)
    if(scenario STREQUAL "missing")
        set(name "obs_harness.missing_plugin")
    elseif(sharing STREQUAL "on")
        set(name "obs_harness.shared_context")
    else()
        set(name "obs_harness.read_back")
    endif()
    add_test(NAME ${name}
        COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_SOURCE_DIR}/obs/run_harness.py"
                ${scenario} --sharing ${sharing}
                --harness "$<TARGET_FILE:frayline_obs_harness>"
                --module-dir "${FRAYLINE_OBS_DIR}"
                --render "$<TARGET_FILE:frayline-render>"
                --work "${CMAKE_CURRENT_BINARY_DIR}/obs-harness/${scenario}-${sharing}")
    set_tests_properties(${name} PROPERTIES LABELS "gl;obs" SKIP_RETURN_CODE 77 TIMEOUT 450)
endforeach()
