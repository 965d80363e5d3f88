# The editors' description files against the module's metadata as melt reads
# it, and the Debian package installed, found and removed on this machine.
# Included at the end of tests/CMakeLists.txt; both need the frei0r module,
# which native Linux builds make. Sanitizer builds leave them out: melt and
# ffmpeg cannot load a module built with a sanitizer's runtime.
if(NOT TARGET frayline_frei0r OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
endif()

find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
    foreach(editor kdenlive shotcut flowblade)
        add_test(NAME editors.descriptions.${editor}
            COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_SOURCE_DIR}/editors/check_descriptions.py"
                    ${editor} --editors "${CMAKE_SOURCE_DIR}/frei0r/editors"
                    --module-dir "${FRAYLINE_FREI0R_DIR}")
        set_tests_properties(editors.descriptions.${editor} PROPERTIES
            LABELS "frei0r;editors" SKIP_RETURN_CODE 77 TIMEOUT 120)
    endforeach()
endif()

# Installs into the system for a few seconds: alone (RUN_SERIAL), so that no
# client test of the same run meets the installed module.
if(TARGET frayline-render)
    add_test(NAME editors.debian_package
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/editors/check_package.sh"
                "${CMAKE_BINARY_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/debian-package")
    set_tests_properties(editors.debian_package PROPERTIES
        LABELS "frei0r;editors;package" SKIP_RETURN_CODE 77 TIMEOUT 600
        RUN_SERIAL TRUE)
endif()
