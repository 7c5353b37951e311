# Installs the window, the command line and the simulator under the install
# prefix with their desktop entry, icon, AppStream metainfo and manual pages,
# and packs them as the Debian package "kassonic" (scripts/package).
# The text tables and the icon the window shows are inside the programs, so
# they run from wherever they are installed.
include(GNUInstallDirs)

foreach(_program kassonic kassonic-cli kassonic-sim)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(_res ${PROJECT_SOURCE_DIR}/resources)
install(FILES ${_res}/desktop/${KASSONIC_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_res}/desktop/${KASSONIC_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_res}/icons/${KASSONIC_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages: the version filled in (the page's string Vn, empty in the
# source so that a page read from there shows no placeholder), compressed as
# Debian keeps them.
file(GLOB _man_pages CONFIGURE_DEPENDS ${_res}/man/*.1)
set(_man_gz)
foreach(_page IN LISTS _man_pages)
  get_filename_component(_name ${_page} NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_page})
  file(READ ${_page} _text)
  string(REGEX REPLACE "(^|\n)\\.ds Vn\n" "\\1.ds Vn \" ${PROJECT_VERSION}\n" _text "${_text}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/man/${_name} CONTENT "${_text}" @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${_name}.gz
    COMMAND gzip -9nfk ${_name}
    DEPENDS ${PROJECT_BINARY_DIR}/man/${_name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man
    VERBATIM)
  list(APPEND _man_gz ${PROJECT_BINARY_DIR}/man/${_name}.gz)
endforeach()
add_custom_target(manpages ALL DEPENDS ${_man_gz})
install(FILES ${_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kassonic)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora Technology")
set(CPACK_PACKAGE_CONTACT "Velmora Technology")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "puts cash registers and fiscal printers into service")
set(CPACK_PACKAGE_DESCRIPTION "Kassonic is a desktop tool for service technicians who put fiscal devices
(cash registers, fiscal printers) into service over a serial line: it reads a
device's identity and fiscal data, checks and sets its clock, fiscalises it
with a country's registration data, stores client certificates from a PKCS#12
file in it, and keeps registration data in digest-protected template files.

The package holds the window (kassonic), the command line (kassonic-cli) and
a simulated fiscal device (kassonic-sim). Serial ports are opened by members
of the group that owns them, usually dialout; the package adds no user to
any group.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps. What the window
# loads at run time is named here: the SVG plugin that draws its icon and the
# toolkit's translated texts; a font with Chinese glyphs for the Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The service history opens its databases through Qt SQL's driver plugins, which no
# program links: the SQLite one for the history file, the PostgreSQL one for a team's server.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
