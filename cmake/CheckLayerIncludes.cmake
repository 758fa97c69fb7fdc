# Fails when a source file of a folder includes a header of a folder it may not
# use, so an upward include stops the build instead of waiting for a reviewer.
# Called with -DLAYER_DIR=<folder> -DALLOWED=<folder,...> -DSTAMP=<file>.
cmake_minimum_required(VERSION 3.25) # IN_LIST
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
file(GLOB sources ${LAYER_DIR}/*.h ${LAYER_DIR}/*.cpp)
list(JOIN ALLOWED ", " allowed_text)
set(failures "")
foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include \"[a-z]+/")
    foreach(line ${includes})
        string(REGEX MATCH "\"([a-z/]+)/[A-Za-z0-9_]+\\.h\"" _ "${line}")
        set(folder "${CMAKE_MATCH_1}")
        if(NOT folder IN_LIST ALLOWED)
            list(APPEND failures "${source}: ${line} (allowed here: ${allowed_text})")
        endif()
    endforeach()
endforeach()
if(failures)
    list(JOIN failures "\n" message)
    message(FATAL_ERROR "Include of a folder this one may not use (a higher layer):\n${message}")
endif()
file(WRITE ${STAMP} "")
