# Core's folders are layers: a file includes headers of its own folder and of the folders below
# it, never of a folder above, so no two folders need each other.
# app/'s folders are layers too, but there the build says it: each folder is a library that sees
# only its own folder and those below (app/CMakeLists.txt). What the build cannot see is an
# include that climbs out of its folder ("../"), past the include roots: no file of core/ or app/
# has one.
#   cmake -DCORE_DIR=<the core folder> -DAPP_DIR=<the app folder> -P CheckLayers.cmake
# Core's layers, lowest first.
set(layers Platform Documents Localization Storage Security Engine Persistence Services Coordinator)

set(faults "")
foreach(tree IN ITEMS core app)
    string(TOUPPER "${tree}" variable)
    set(dir "${${variable}_DIR}")
    file(GLOB_RECURSE files RELATIVE "${dir}" "${dir}/*.h" "${dir}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${dir}/${file}" climbing REGEX "^[ \t]*#[ \t]*include[ \t]*\"(.*/)?\\.\\./")
        foreach(line IN LISTS climbing)
            string(STRIP "${line}" line)
            string(APPEND faults "\n  ${tree}/${file}: ${line} climbs out of its folder")
        endforeach()
    endforeach()
endforeach()

file(GLOB_RECURSE files RELATIVE "${CORE_DIR}" "${CORE_DIR}/*.h" "${CORE_DIR}/*.cpp")
foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" folder "${file}")
    list(FIND layers "${folder}" rank)
    if(rank EQUAL -1)
        string(APPEND faults "\n  core/${folder} is in no layer: add it to the list in this script")
        continue()
    endif()
    file(STRINGS "${CORE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" included "${line}")
        list(FIND layers "${included}" includedRank)
        if(includedRank GREATER rank)
            string(APPEND faults "\n  core/${file} includes ${included}/, a layer above ${folder}/")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN layers " < " order)
    message(FATAL_ERROR "Layers broken (core's, lowest first: ${order}):${faults}")
endif()
