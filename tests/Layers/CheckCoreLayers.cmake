# Core's folders are layers: a file includes headers of its own folder and of the folders below
# it, never of a folder above, so no two folders need each other.
#   cmake -DCORE_DIR=<the core folder> -P CheckCoreLayers.cmake
# The layers, lowest first.
set(layers Platform Documents Localization Storage Security Engine Persistence Services Coordinator)

file(GLOB_RECURSE files RELATIVE "${CORE_DIR}" "${CORE_DIR}/*.h" "${CORE_DIR}/*.cpp")
set(faults "")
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
    message(FATAL_ERROR "Core's layers: ${order}${faults}")
endif()
