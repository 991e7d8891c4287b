# Installs the build into a fresh prefix and checks the tree the desktop sees: the executable, the
# restic it drives with the checksum recorded at installation, a valid desktop entry that starts
# that executable, the scalable application icon the entry names, the tray's symbolic icons, and
# valid AppStream metadata.
# Then the same through DESTDIR, as packages are built: the files land under DESTDIR, and what
# they name is the prefix.
#   cmake -DBUILD_DIR=<build folder> -DPREFIX=<empty folder> -P CheckInstallTree.cmake
function(install_tree prefix)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ARGN} "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cmake --install failed: ${result} ${errors}")
    endif()
endfunction()

# check_tree(<root the files lie under> <prefix the files name>)
function(check_tree root prefix)
    set(executable "${root}/bin/halvet")
    set(restic "${root}/libexec/halvet/restic")
    set(checksum "${root}/libexec/halvet/restic.sha256")
    set(entry "${root}/share/applications/app.halvet.Halvet.desktop")
    set(icon "${root}/share/icons/hicolor/scalable/apps/app.halvet.Halvet.svg")
    set(metainfo "${root}/share/metainfo/app.halvet.Halvet.metainfo.xml")
    # The tray's symbolic icons, by the names it gives tray hosts.
    set(trayIcons)
    foreach(state IN ITEMS "" "-running" "-failed")
        list(APPEND trayIcons "${root}/share/icons/hicolor/symbolic/apps/app.halvet.Halvet${state}-symbolic.svg")
    endforeach()
    foreach(path IN ITEMS "${executable}" "${restic}" "${checksum}" "${entry}" "${icon}" "${metainfo}" ${trayIcons})
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "missing from the install tree: ${path}")
        endif()
    endforeach()
    # The module that reads PDF files and reads and makes QR codes, loaded when first needed.
    file(GLOB_RECURSE documents "${root}/lib*/libhalvet_documents.so")
    if(NOT documents MATCHES "/halvet/libhalvet_documents.so$")
        message(FATAL_ERROR "the document module is missing from <prefix>/<lib>/halvet: ${documents}")
    endif()

    execute_process(COMMAND "${restic}" version RESULT_VARIABLE result OUTPUT_VARIABLE version ERROR_VARIABLE version)
    if(NOT result EQUAL 0 OR NOT version MATCHES "^restic 0\\.18\\.")
        message(FATAL_ERROR "the installed restic is no restic 0.18: ${version}")
    endif()
    file(SHA256 "${restic}" sum)
    file(READ "${checksum}" recorded)
    if(NOT recorded STREQUAL "${sum}  restic\n")
        message(FATAL_ERROR "restic.sha256 reads '${recorded}', the installed restic's SHA-256 is ${sum}")
    endif()

    execute_process(COMMAND "${VALIDATE_DESKTOP}" "${entry}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
        message(FATAL_ERROR "the desktop entry is not valid: ${output}")
    endif()
    file(STRINGS "${entry}" exec REGEX "^Exec=")
    file(STRINGS "${entry}" iconName REGEX "^Icon=")
    if(NOT exec STREQUAL "Exec=\"${prefix}/bin/halvet\"")
        message(FATAL_ERROR "the desktop entry starts ${exec}, not ${prefix}/bin/halvet")
    endif()
    if(NOT iconName STREQUAL "Icon=app.halvet.Halvet")
        message(FATAL_ERROR "the desktop entry names the icon ${iconName}")
    endif()
    file(READ "${icon}" svg LIMIT 200)
    if(NOT svg MATCHES "<svg ")
        message(FATAL_ERROR "the icon is no SVG image")
    endif()

    # The metadata, and the tree as a software centre reads it (metadata, desktop entry, icon).
    foreach(command IN ITEMS "validate;${metainfo}" "validate-tree;${root}")
        execute_process(COMMAND "${APPSTREAMCLI}" ${command} --no-net RESULT_VARIABLE result
                        OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "appstreamcli ${command}: ${output}")
        endif()
    endforeach()
endfunction()

find_program(VALIDATE_DESKTOP desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)

file(REMOVE_RECURSE "${PREFIX}")
install_tree("${PREFIX}")
check_tree("${PREFIX}" "${PREFIX}")
file(REMOVE_RECURSE "${PREFIX}")

set(destdir "${PREFIX}-destdir")
file(REMOVE_RECURSE "${destdir}")
install_tree("/usr" "DESTDIR=${destdir}")
check_tree("${destdir}/usr" "/usr")
file(REMOVE_RECURSE "${destdir}")
