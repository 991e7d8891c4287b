# Run by `cmake --install`: writes the desktop entry for the prefix of this installation, whose
# executable it starts, and installs it.
set(HALVET_INSTALLED_EXECUTABLE "${CMAKE_INSTALL_PREFIX}/${HALVET_BINDIR}/halvet")
configure_file("${HALVET_DESKTOP_ENTRY_TEMPLATE}" "${HALVET_STAGING_DIR}/app.halvet.Halvet.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${HALVET_DATADIR}/applications" TYPE FILE
     FILES "${HALVET_STAGING_DIR}/app.halvet.Halvet.desktop")
