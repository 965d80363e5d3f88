# The frei0r module: in-process through its entry points (tests/frei0r), and
# inside the real clients, ffmpeg, melt and gst-launch-1.0 (clients.py).
# Included at the end of tests/CMakeLists.txt; the module is built on native
# Linux only.
if(NOT TARGET frayline_frei0r)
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
frayline_discover_tests(frayline_frei0r_tests LABELS gl frei0r)
