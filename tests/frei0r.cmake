# The frei0r module: in-process through its entry points (tests/frei0r), and
# inside the real clients, ffmpeg, melt and gst-launch-1.0 (clients.py).
# Included at the end of tests/CMakeLists.txt; the module is built on native
# Linux only.
if(NOT TARGET frayline_frei0r)
    return()
endif()
# Frames are compared with what frayline-render draws.
if(NOT TARGET frayline-render)
    message(STATUS "frei0r module tests: not built (they need frayline-render)")
    return()
endif()

add_executable(frayline_frei0r_tests
    frei0r/Frei0rModuleTest.cpp
    frei0r/Frei0rModule.cpp
    frei0r/HostReference.cpp)
target_link_libraries(frayline_frei0r_tests PRIVATE frayline_frei0r_core GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(frayline_frei0r_tests PRIVATE
    FRAYLINE_FREI0R_MODULE="$<TARGET_FILE:frayline_frei0r>"
    FRAYLINE_PLUGIN_PATH="$<TARGET_FILE:frayline>")
add_dependencies(frayline_frei0r_tests frayline_frei0r frayline)
# A plugin that fails on purpose (render.cmake).
add_dependencies(frayline_frei0r_tests frayline-render frayline_test_failing_plugin)
target_compile_definitions(frayline_frei0r_tests PRIVATE
    FRAYLINE_RENDER_PATH="$<TARGET_FILE:frayline-render>"
    FRAYLINE_FAILING_PLUGIN_PATH="$<TARGET_FILE:frayline_test_failing_plugin>")
# Its eglMakeCurrent stands in for EGL's, for the module too.
set_target_properties(frayline_frei0r_tests PROPERTIES ENABLE_EXPORTS ON)
frayline_discover_tests(frayline_frei0r_tests LABELS gl frei0r)

add_executable(frayline_frei0r_reference frei0r/ReferenceMain.cpp frei0r/HostReference.cpp)
target_link_libraries(frayline_frei0r_reference PRIVATE frayline_host)

# The real clients. Each test makes its own clip and folder under the build
# tree; a client that is not installed skips its tests.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
    set(renderArguments "")
    if(TARGET frayline-render)
        set(renderArguments --render "$<TARGET_FILE:frayline-render>")
    endif()
    set(clientCases "ffmpeg frames" "ffmpeg no-plugin" "ffmpeg no-egl" "ffmpeg padded" "melt frames"
        "melt no-plugin" "melt no-egl" "melt scan" "gst frames" "gst no-plugin" "gst no-egl"
        "gst scan" "melt kdenlive" "ges frames")
    foreach(clientCase IN LISTS clientCases)
        separate_arguments(words UNIX_COMMAND "${clientCase}")
        list(GET words 0 client)
        list(GET words 1 case)
        set(name "frei0r_client.${client}.${case}")
        add_test(NAME ${name}
            COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_SOURCE_DIR}/frei0r/clients.py"
                    ${client} ${case}
                    --module-dir "${FRAYLINE_FREI0R_DIR}"
                    --reference "$<TARGET_FILE:frayline_frei0r_reference>"
                    --plugin "$<TARGET_FILE:frayline>"
                    --work "${CMAKE_CURRENT_BINARY_DIR}/frei0r-clients/${client}-${case}"
                    ${renderArguments})
        set_tests_properties(${name} PROPERTIES LABELS "gl;frei0r;clients" SKIP_RETURN_CODE 77 TIMEOUT 300)
    endforeach()
endif()

# A client with a GLX context of its own current, under Xvfb (as Pure Data's
# Gem runs the module).
find_package(X11)
find_program(XVFB_RUN xvfb-run)
if(X11_FOUND AND XVFB_RUN)
    add_executable(frayline_frei0r_glx_client frei0r/GlxClient.cpp)
    target_include_directories(frayline_frei0r_glx_client PRIVATE "${FREI0R_INCLUDE_DIR}")
    target_link_libraries(frayline_frei0r_glx_client PRIVATE X11::X11 GL EGL ${CMAKE_DL_LIBS})
    add_test(NAME frei0r_client.glx.frames
        COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/frei0r/glx_client.sh"
                "$<TARGET_FILE:frayline_frei0r_glx_client>" "$<TARGET_FILE:frayline_frei0r>"
                "$<TARGET_FILE:frayline-render>" "$<TARGET_FILE:frayline>"
                "${CMAKE_CURRENT_BINARY_DIR}/frei0r-clients/glx")
    set_tests_properties(frei0r_client.glx.frames PROPERTIES
        LABELS "gl;frei0r;clients" SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

# GStreamer describes the element with no EGL driver at all, and a registry
# written then keeps it.
add_test(NAME frei0r_client.gst.describe-without-egl
    COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/frei0r/gst_describe.sh" "${FRAYLINE_FREI0R_DIR}"
            "${CMAKE_CURRENT_BINARY_DIR}/frei0r-clients/gst-describe")
set_tests_properties(frei0r_client.gst.describe-without-egl PROPERTIES
    LABELS "frei0r;clients" SKIP_RETURN_CODE 77 TIMEOUT 120)

# frayline-render forced onto EGL's device platform (Mesa's software device)
# draws what it draws on the surfaceless one.
if(TARGET frayline-render)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/render-device")
    add_test(NAME frayline_render.device_platform
        COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && \"$0\" --at 0.5 --set 'X Speed=0.9' -o \"$1/surfaceless.png\" && FRAYLINE_EGL_PLATFORM=device \"$0\" --at 0.5 --set 'X Speed=0.9' -o \"$1/device.png\" && cmp \"$1/surfaceless.png\" \"$1/device.png\""
                "$<TARGET_FILE:frayline-render>" "${dir}")
    set_tests_properties(frayline_render.device_platform PROPERTIES LABELS gl)
endif()

# Drivers without GL_MESA_pack_invert (NVIDIA's) take the module's other
# read-back, which turns the rows over by copying: the same frames.
add_test(NAME frei0r_module.without_pack_invert
    COMMAND frayline_frei0r_tests --gtest_filter=ModuleTest.FramesEqual*:ModuleTest.AnUpdateInPlace*)
set_tests_properties(frei0r_module.without_pack_invert PROPERTIES
    LABELS "gl;frei0r" ENVIRONMENT "MESA_EXTENSION_OVERRIDE=-GL_MESA_pack_invert")
