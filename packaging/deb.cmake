# The Debian package of the Linux agent: `cpack -G DEB` in a build folder (scripts/run --package
# does it in build/package). It holds lumart-yon, its desktop entry, the autostart entry in
# /etc/xdg/autostart and the icon, and depends on the shared libraries the program links (found
# by dpkg-shlibdeps) and on Qt's X11 plugin, which nothing links but the program cannot start
# without.

set(CPACK_PACKAGE_NAME lumart-yon)
set(CPACK_PACKAGE_VENDOR "Lumart Yön")
set(CPACK_PACKAGE_CONTACT "Lumart Yön <lumart-yon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a reader's pages with the Left and Right arrow keys")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A tray agent for readers that turn pages only with on-screen buttons. It learns where a\n"
    "reader's previous-page and next-page buttons are from one click on each, and from then on\n"
    "clicks them when the Left or Right arrow key is pressed in that reader. Needs an X11\n"
    "session and a system tray.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY lumart-yon)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

# The program and, from its own component, the autostart entry: one package.
set(CPACK_COMPONENTS_ALL Unspecified autostart)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
# A file under /etc is the administrator's: an upgrade keeps their edit of it.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/xdg/autostart/lumart-yon.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)

include(CPack)
