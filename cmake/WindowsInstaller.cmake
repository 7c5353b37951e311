# Windows: the programs go into one folder with the DLLs and plugins they
# load (scripts/package-windows gathers those and builds the installer).
foreach(_program kassonic kassonic-cli)
  install(TARGETS ${_program} RUNTIME DESTINATION .)
endforeach()
