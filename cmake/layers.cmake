# The layers of src/, from the bottom up, written once: the build links each
# layer's library to the layers it may use, and the test Layering
# (tests/layering/check_layering.cmake) fails on an include that breaks a row.
#
# One row a layer: its folder under src/, the layers whose headers it may
# include besides its own, and which Qt it may include:
#   none        no Qt header at all
#   no-widgets  Qt, but no header of Qt Widgets
#   any         any Qt header
# app (fpi) and tools (fpi-data) are programs, the others static libraries.
set(FPI_LAYERS
    "base|           |none"
    "engine|base|none"
    "store|base engine|none"
    "exam|base engine store|no-widgets"
    "toolkit|base|any"
    "binding|base engine store toolkit|any"
    "report|base engine store binding toolkit|any"
    "ui|base engine store exam binding toolkit report|any"
    "app|base engine store exam binding toolkit report ui|any"
    "tools|base engine store binding toolkit report|any"
)

# The operating system is reached through one module, src/base/platform/
# (files.h, system.h), with an implementation a system: files whose names end
# in _posix.cpp or _windows.cpp, the build taking one set. No other source
# includes a system header; the headers with a ".h" that a source may include
# are those of the libraries the build links, listed here.
set(FPI_PLATFORM_FOLDER "src/base/platform")
set(FPI_LIBRARY_HEADERS sqlite3.h paradox.h libpq-fe.h xlsxwriter.h readstat.h qdrawutil.h)

# Sets <prefix>_NAME, <prefix>_USES (a list) and <prefix>_QT from one row.
function(fpi_layer_row row prefix)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 name)
    list(GET fields 1 uses)
    list(GET fields 2 qt)
    string(STRIP "${uses}" uses)
    string(REGEX REPLACE " +" ";" uses "${uses}")
    set(${prefix}_NAME "${name}" PARENT_SCOPE)
    set(${prefix}_USES "${uses}" PARENT_SCOPE)
    set(${prefix}_QT "${qt}" PARENT_SCOPE)
endfunction()
