# Fails when a source file of a layer includes a header it may not use.
#   cmake -DSOURCE_DIR=<project> -DQT_WIDGETS_HEADERS=<QtWidgets include dir> [-DLAYERS=<rows>] -P check_layering.cmake
#
# The layers and what each may include are read from cmake/layers.cmake, the
# same rows the build links by. A folder of src/ without a row fails too: a
# new layer says where it stands. A header of the operating system (<unistd.h>,
# <windows.h>, ...) is for the platform module alone.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}/src")
    message(FATAL_ERROR "SOURCE_DIR must name the project's folder")
endif()
# The rows are the project's own unless LAYERS names them (for a test tree).
if(NOT LAYERS)
    set(LAYERS "${SOURCE_DIR}/cmake/layers.cmake")
endif()
include("${LAYERS}")
if(NOT QT_WIDGETS_HEADERS OR NOT EXISTS "${QT_WIDGETS_HEADERS}/QWidget")
    message(FATAL_ERROR "QT_WIDGETS_HEADERS must name Qt Widgets' include folder")
endif()

set(known_layers)
foreach(row IN LISTS FPI_LAYERS)
    fpi_layer_row("${row}" row)
    list(APPEND known_layers ${row_NAME})
endforeach()

set(faults)
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*")
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${SOURCE_DIR}/src/${folder}" AND NOT folder IN_LIST known_layers)
        list(APPEND faults "src/${folder}: a folder of no layer, give it a row in the layering table")
    endif()
endforeach()

set(files_read 0)
foreach(row IN LISTS FPI_LAYERS)
    fpi_layer_row("${row}" row)
    set(layer "${row_NAME}")
    set(allowed ${row_USES} ${layer})
    set(qt "${row_QT}")

    # A folder that does not exist yet is simply empty.
    file(GLOB_RECURSE sources "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
    foreach(source IN LISTS sources)
        math(EXPR files_read "${files_read} + 1")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
            string(REGEX REPLACE "^(\\.\\./)+" "" header "${header}")
            # A header of the project: its first folder names its layer.
            if(header MATCHES "^([A-Za-z_]+)/")
                set(target_layer "${CMAKE_MATCH_1}")
                if(target_layer IN_LIST known_layers AND NOT target_layer IN_LIST allowed)
                    list(APPEND faults "${shown}: ${layer} may not include ${header}")
                endif()
            endif()
            # A header of the operating system (C's own have a C++ name: <cerrno>).
            if(line MATCHES "<[^>]*\\.h>" AND NOT header IN_LIST FPI_LIBRARY_HEADERS
               AND NOT shown MATCHES "^${FPI_PLATFORM_FOLDER}/")
                list(APPEND faults "${shown}: only ${FPI_PLATFORM_FOLDER}/ includes the system's ${header}")
            endif()
            # A Qt header: <QtCore/...>, <QString>, <QtWidgets>.
            if(header MATCHES "^Q[A-Za-z]*(/|$)")
                if(qt STREQUAL "none")
                    list(APPEND faults "${shown}: ${layer} includes no Qt, but includes ${header}")
                elseif(qt STREQUAL "no-widgets")
                    if(header MATCHES "^QtWidgets" OR EXISTS "${QT_WIDGETS_HEADERS}/${header}")
                        list(APPEND faults "${shown}: ${layer} includes no Qt Widgets, but includes ${header}")
                    endif()
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(files_read EQUAL 0)
    list(APPEND faults "no source file read under ${SOURCE_DIR}/src")
endif()
if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "Layering broken:\n${text}")
endif()
message(STATUS "Layering holds in ${files_read} files")
