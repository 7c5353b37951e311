# Windows: the programs go into one folder with the DLLs and plugins they
# load (scripts/package-windows gathers those and builds the installer).
foreach(_program kassonic kassonic-cli)
  install(TARGETS ${_program} RUNTIME DESTINATION .)
endforeach()

# The icon in a format Windows shows (Explorer, the Start menu, the task bar):
# an ICO of the SVG at the sizes Windows asks for, PNG-compressed.
find_program(KASSONIC_RSVG rsvg-convert)
find_program(KASSONIC_ICOTOOL icotool)
if(NOT KASSONIC_RSVG OR NOT KASSONIC_ICOTOOL)
  message(FATAL_ERROR "the Windows icon needs rsvg-convert and icotool (scripts/setup installs librsvg2-bin and icoutils)")
endif()
set(_svg ${PROJECT_SOURCE_DIR}/resources/icons/${KASSONIC_APP_ID}.svg)
set(_ico ${CMAKE_BINARY_DIR}/kassonic.ico)
set(_pngs "")
set(_render "")
foreach(_size 16 20 24 32 40 48 64 256)
  set(_png ${CMAKE_BINARY_DIR}/icon/${_size}.png)
  list(APPEND _pngs ${_png})
  list(APPEND _render COMMAND ${KASSONIC_RSVG} -w ${_size} -h ${_size} -o ${_png} ${_svg})
endforeach()
add_custom_command(OUTPUT ${_ico}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icon
  ${_render}
  COMMAND ${KASSONIC_ICOTOOL} -c -o ${_ico} ${_pngs}
  DEPENDS ${_svg}
  COMMENT "Windows icon from ${KASSONIC_APP_ID}.svg"
  VERBATIM)
add_custom_target(kassonic_icon DEPENDS ${_ico})

# Each program's resources: the icon, its version and its manifest.
foreach(_program kassonic kassonic-cli)
  set(KASSONIC_RC_NAME ${_program})
  set(KASSONIC_RC_FILE ${_program}.exe)
  set(KASSONIC_RC_ICON ${_ico})
  set(KASSONIC_RC_MANIFEST ${CMAKE_BINARY_DIR}/${_program}.manifest)
  if(_program STREQUAL "kassonic")
    set(KASSONIC_RC_DESCRIPTION "Kassonic: puts fiscal devices into service")
  else()
    set(KASSONIC_RC_DESCRIPTION "Kassonic command line")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/kassonic.manifest.in ${KASSONIC_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/kassonic.rc.in ${CMAKE_BINARY_DIR}/${_program}.rc @ONLY)
  set_source_files_properties(${CMAKE_BINARY_DIR}/${_program}.rc PROPERTIES
    OBJECT_DEPENDS "${_ico};${KASSONIC_RC_MANIFEST}")
  target_sources(${_program} PRIVATE ${CMAKE_BINARY_DIR}/${_program}.rc)
  add_dependencies(${_program} kassonic_icon)
endforeach()
