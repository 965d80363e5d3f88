# What a system install holds, and the Debian package made from it
# (`cpack -G DEB` in the build tree; scripts/package.sh puts it in dist/).
#
# With the prefix /usr (the package's):
#   lib/frei0r-1/frayline.so, frayline.ffgl   the frei0r module and the plugin
#                         it loads from beside itself (frei0r/CMakeLists.txt).
#                         /usr/lib/frei0r-1 is the one folder that ffmpeg, MLT
#                         and GStreamer all search: MLT knows no multiarch
#                         folder.
#   share/kdenlive/effects/frei0r_frayline.xml      Kdenlive's description
#   share/shotcut/qml/filters/frayline/*.qml       Shotcut's filter panel
#   share/frayline/flowblade/frayline-filter.xml   the entry for Flowblade's
#                         own filter list, which belongs to Flowblade's package
#                         and is left alone (README.md says how to add it)
#   lib/frayline/frayline-render, bin/frayline-render (a link to it)
#                         frayline-render takes the plugin from beside the
#                         program it runs as (after links); lib/frayline/
#                         frayline.so, a link to the frei0r folder's copy,
#                         gives it one without a second copy of the binary.
#
# Only native Linux builds with the frei0r module make a package.
if(NOT TARGET frayline_frei0r OR NOT TARGET frayline-render)
    return()
endif()

set(FRAYLINE_EDITORS_DIR "${CMAKE_SOURCE_DIR}/frei0r/editors")
install(FILES "${FRAYLINE_EDITORS_DIR}/kdenlive/frei0r_frayline.xml"
        DESTINATION share/kdenlive/effects COMPONENT editors)
install(FILES "${FRAYLINE_EDITORS_DIR}/shotcut/frayline/meta.qml"
              "${FRAYLINE_EDITORS_DIR}/shotcut/frayline/ui.qml"
        DESTINATION share/shotcut/qml/filters/frayline COMPONENT editors)
install(FILES "${FRAYLINE_EDITORS_DIR}/flowblade/frayline-filter.xml"
        DESTINATION share/frayline/flowblade COMPONENT editors)

# The plugin goes in under another name (frei0r/CMakeLists.txt), as a plain
# file that no strip step of CMake's reaches: stripped here, as dist/ ships it.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/frei0r-1/frayline.ffgl\" COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT frei0r)

install(TARGETS frayline-render RUNTIME DESTINATION lib/frayline COMPONENT render)
install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${root}/bin")
    file(CREATE_LINK ../lib/frayline/frayline-render "${root}/bin/frayline-render" SYMBOLIC)
    file(CREATE_LINK ../frei0r-1/frayline.ffgl "${root}/lib/frayline/frayline.so" SYMBOLIC)
]] COMPONENT render)

# The Debian package's own documents: its copyright file and, as a native
# package, its changelog compressed as policy asks (gzip -9n: no name or
# time stamp in the header, so two builds give the same bytes).
set(debianDir "${CMAKE_SOURCE_DIR}/cmake/debian")
set(changelogGz "${CMAKE_BINARY_DIR}/package/changelog.gz")
add_custom_command(OUTPUT "${changelogGz}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/package"
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" "${debianDir}/changelog" "${changelogGz}"
    DEPENDS "${debianDir}/changelog"
    VERBATIM)
add_custom_target(frayline_package_docs ALL DEPENDS "${changelogGz}")
install(FILES "${debianDir}/copyright" "${changelogGz}"
        DESTINATION share/doc/frayline COMPONENT docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME frayline)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Frayline developers <maintainers@users.noreply.c-seed-fc6afddd.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drifting random distortion video effect for editors and frei0r hosts")
set(CPACK_PACKAGE_DESCRIPTION
    "Frayline moves every pixel's lookup by a drifting pseudo-random amount,\n\
drawn with OpenGL (a GPU, or Mesa's llvmpipe without one). This package\n\
holds its frei0r filter, which ffmpeg, melt and GStreamer find by\n\
themselves, the effect descriptions that give it sliders, checkboxes and\n\
keyframes in Kdenlive and Shotcut (and an entry for Flowblade's list),\n\
and frayline-render, which draws the effect on pictures and raw video.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The module makes its own EGL context: Mesa's EGL and its drivers (llvmpipe
# when there is no GPU) are what it draws with, though no binary links them;
# a GPU driver of another vendor serves as well.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl-mesa0 | libegl-vendor")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libgl1-mesa-dri)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "kdenlive, shotcut, flowblade, pitivi, gstreamer1.0-plugins-bad, melt, ffmpeg")
# Only root-owned files with the usual modes, whoever builds.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
# The OBS filter stays out: it would make the package depend on libobs for
# everyone who wants only the editors' filter. It installs by itself
# (`cmake --install <build> --component obs`; README.md).
set(CPACK_COMPONENTS_ALL frei0r editors render docs)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
