# frayline-render: its command line and PNG files in-process, and the built
# tool end to end (errors, a render checked against the CPU model of the
# shader, the raw pipe). Included at the end of tests/CMakeLists.txt; the
# tool is not built everywhere (tools/CMakeLists.txt says where).

if(TARGET frayline-render)
    add_executable(frayline_render_unit_tests
        render/CommandLineTest.cpp
        render/FrameEncoderTest.cpp
        render/ImageTest.cpp)
    target_link_libraries(frayline_render_unit_tests PRIVATE frayline_render_core GTest::gtest_main)
    target_compile_definitions(frayline_render_unit_tests PRIVATE
        FRAYLINE_PLUGIN_PATH="$<TARGET_FILE:frayline>")
    add_dependencies(frayline_render_unit_tests frayline)
    frayline_discover_tests(frayline_render_unit_tests LABELS portable)
endif()

# The built tool run as a user runs it; pictures compared with the model of
# the shader (frayline_pixel_support, from pixels.cmake).
if(TARGET frayline-render)
    # A plugin that fails at the frame it is told, for every mode's way out.
    add_library(frayline_test_failing_plugin MODULE render/FailingPlugin.cpp)
    target_include_directories(frayline_test_failing_plugin PRIVATE "${CMAKE_SOURCE_DIR}")
    set_target_properties(frayline_test_failing_plugin PROPERTIES
        PREFIX "" CXX_VISIBILITY_PRESET hidden)

    add_executable(frayline_render_tool_tests
        render/RenderToolTest.cpp
        render/KeyframesTest.cpp)
    # frayline_pixel_support may be defined after this file is read.
    target_link_libraries(frayline_render_tool_tests PRIVATE
        frayline_render_core frayline_pixel_support GTest::gtest_main)
    target_compile_definitions(frayline_render_tool_tests PRIVATE
        FRAYLINE_RENDER_PATH="$<TARGET_FILE:frayline-render>"
        FRAYLINE_PLUGIN_PATH="$<TARGET_FILE:frayline>"
        FRAYLINE_NO_PLUGMAIN_PATH="$<TARGET_FILE:frayline_test_no_plugmain>"
        FRAYLINE_RECORDING_PLUGIN_PATH="$<TARGET_FILE:frayline_test_recording_plugin>"
        FRAYLINE_FAILING_PLUGIN_PATH="$<TARGET_FILE:frayline_test_failing_plugin>")
    add_dependencies(frayline_render_tool_tests
        frayline-render frayline_test_no_plugmain frayline_test_failing_plugin
        frayline_test_recording_plugin)
    frayline_discover_tests(frayline_render_tool_tests LABELS gl)
endif()

# Where the tool is not built (FRAYLINE_TOOLS=OFF, or a build without libpng),
# its tests show in CTest's summary as not run rather than vanishing.
if(NOT TARGET frayline-render)
    add_test(NAME frayline_render_tests COMMAND "${CMAKE_COMMAND}" -E true)
    set_tests_properties(frayline_render_tests PROPERTIES DISABLED TRUE)
endif()
