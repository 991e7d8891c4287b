# Run by `cmake --install`: puts the restic that Halvet drives into <prefix>/libexec/halvet/ and
# beside it restic.sha256, its SHA-256 checksum taken now in sha256sum's format
# ("<hex>  restic"), which the about page compares the executable with later.
if(NOT EXISTS "${HALVET_RESTIC_EXECUTABLE}")
    message(FATAL_ERROR "There is no restic at ${HALVET_RESTIC_EXECUTABLE} to install: run "
                        "scripts/get-restic.sh with that folder, or configure with HALVET_RESTIC_EXECUTABLE.")
endif()
file(REAL_PATH "${HALVET_RESTIC_EXECUTABLE}" restic)
execute_process(COMMAND "${restic}" version RESULT_VARIABLE result OUTPUT_VARIABLE version ERROR_VARIABLE version
                TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT version MATCHES "^restic ([0-9]+\\.[0-9]+\\.[0-9]+)")
    message(FATAL_ERROR "${HALVET_RESTIC_EXECUTABLE} does not run as restic here: ${version}")
endif()
if(CMAKE_MATCH_1 VERSION_LESS 0.17.1)
    message(FATAL_ERROR "${HALVET_RESTIC_EXECUTABLE} is restic ${CMAKE_MATCH_1}; Halvet needs restic 0.17.1 or later.")
endif()

set(destination "${CMAKE_INSTALL_PREFIX}/libexec/halvet")
file(INSTALL DESTINATION "${destination}" TYPE PROGRAM RENAME restic FILES "${restic}")
file(SHA256 "$ENV{DESTDIR}${destination}/restic" checksum)
file(WRITE "${HALVET_STAGING_DIR}/restic.sha256" "${checksum}  restic\n")
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${HALVET_STAGING_DIR}/restic.sha256")
