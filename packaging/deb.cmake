# The Debian package of the Linux agents: `cpack -G DEB` in a build folder (scripts/run --package
# does it in build/package). It holds lumart-yon and, where it is built, lumart-yon-wayland, their
# manual pages, the desktop entry, an autostart entry for each (in /etc/xdg/autostart, the only
# copies of them in the package; each program leaves at once in the other one's kind of session),
# the icon, and the changelog and copyright file Debian wants in /usr/share/doc/lumart-yon. It
# depends on the shared libraries the programs link (found by dpkg-shlibdeps) and on Qt's X11
# and Wayland plugins, which nothing links but the programs cannot start without.

# The address in the package's Maintainer field, its changelog and its copyright file. The
# default is a placeholder in the reserved .invalid domain; a build meant for others sets a real
# one: cmake -DLUMART_PACKAGE_MAINTAINER_EMAIL=name@domain ...
set(LUMART_PACKAGE_MAINTAINER_EMAIL "maintainers@lumart-yon.invalid" CACHE STRING
    "Mail address of the Debian package's maintainer")

include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME lumart-yon)
set(CPACK_PACKAGE_VENDOR "Lumart Yön")
set(CPACK_PACKAGE_CONTACT "Lumart Yön developers <${LUMART_PACKAGE_MAINTAINER_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a reader's pages with the Left and Right arrow keys")
# Lines of at most 80 characters, as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A tray agent for readers that turn pages only with on-screen buttons. It\n"
    "learns where a reader's previous-page and next-page buttons are from one\n"
    "click on each, and from then on clicks them when the Left or Right arrow\n"
    "key is pressed in that reader. Needs an X11 session, or a sway session on\n"
    "Wayland, and a system tray.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY lumart-yon)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

# The programs and, from their own components, the autostart entries and Debian's documents: one
# package. (autostart_copy, the entries kept in /usr/share for `cmake --install`, stays out.)
set(CPACK_COMPONENTS_ALL Unspecified autostart debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(LUMART_CONFFILES "/etc/xdg/autostart/lumart-yon.desktop\n")
if(TARGET lumart-yon-wayland)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-wayland")
    string(APPEND LUMART_CONFFILES "/etc/xdg/autostart/lumart-yon-wayland.desktop\n")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
# A file under /etc is the administrator's: an upgrade keeps their edit of it.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "${LUMART_CONFFILES}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)

# The changelog, in Debian's form and compressed as Debian wants it; its newest entry must be
# this version's.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^lumart-yon \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog begins \"${changelog_head}\": give version "
        "${PROJECT_VERSION} an entry")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog
    @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/copyright
    @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumart-yon COMPONENT debian EXCLUDE_FROM_ALL)

include(CPack)
