# Installs the build into a fresh prefix and checks what the desktop needs to list and start
# Halvet: the executable, a valid desktop entry that starts that executable, and the scalable
# application icon the entry names.
#   cmake -DBUILD_DIR=<build folder> -DPREFIX=<empty folder> -P CheckInstallTree.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(executable "${PREFIX}/bin/halvet")
set(entry "${PREFIX}/share/applications/app.halvet.Halvet.desktop")
set(icon "${PREFIX}/share/icons/hicolor/scalable/apps/app.halvet.Halvet.svg")
foreach(path IN ITEMS "${executable}" "${entry}" "${icon}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "missing from the install tree: ${path}")
    endif()
endforeach()

find_program(VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "the desktop entry is not valid: ${output}")
endif()

file(STRINGS "${entry}" exec REGEX "^Exec=")
file(STRINGS "${entry}" iconName REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=\"${executable}\"")
    message(FATAL_ERROR "the desktop entry starts ${exec}, not ${executable}")
endif()
if(NOT iconName STREQUAL "Icon=app.halvet.Halvet")
    message(FATAL_ERROR "the desktop entry names the icon ${iconName}")
endif()
file(READ "${icon}" svg LIMIT 200)
if(NOT svg MATCHES "<svg ")
    message(FATAL_ERROR "the icon is no SVG image")
endif()
file(REMOVE_RECURSE "${PREFIX}")
