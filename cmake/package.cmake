# Installation, the Debian package and the RPM package.
#
# Installs, under the GNU directories: fpi and fpi-data; the menu entry; the
# icon (the SVG and PNGs rendered from it at build time); the AppStream
# metainfo; the manual pages (fpi-data's made from its --help); the template
# of the user's data directory; the copyright file and changelog. `cpack -G DEB`
# in the build directory then makes fpi_<version>_<arch>.deb, `cpack -G RPM`
# (with rpmbuild installed) fpi-<version>-1.<arch>.rpm with the same files.

# On Windows: the portable folder instead, fpi.exe and fpi-data.exe with the
# libraries they need beside them (windeployqt adds Qt's plugins) and the
# data directory Data\ that the program looks for there first; `cpack`
# (the ZIP generator) packs it as fpi-<version>-windows.zip.
if(WIN32)
    install(TARGETS fpi fpi-data
            RUNTIME_DEPENDENCIES PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
                                 POST_EXCLUDE_REGEXES "[Ss]ystem32"
            RUNTIME DESTINATION .)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/share/fpi/Data DESTINATION .)
    find_program(FPI_WINDEPLOYQT NAMES windeployqt6 windeployqt windeployqt-qt6 REQUIRED)
    install(CODE "execute_process(COMMAND \"${FPI_WINDEPLOYQT}\" --no-compiler-runtime
                      \"\${CMAKE_INSTALL_PREFIX}/fpi.exe\" \"\${CMAKE_INSTALL_PREFIX}/fpi-data.exe\"
                  COMMAND_ERROR_IS_FATAL ANY)")
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_NAME fpi)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_FILE_NAME fpi-${PROJECT_VERSION}-windows)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    include(CPack)
    return()
endif()

include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(FPI_APP_ID org.example.fpi)
set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)

# The icon, rendered at the sizes the menus use most.
find_program(FPI_RSVG_CONVERT rsvg-convert)
find_program(FPI_MAGICK_CONVERT convert)
set(icon_pngs)
foreach(size 48 256)
    set(png ${generated}/icons/${size}/fpi.png)
    if(FPI_RSVG_CONVERT)
        set(render ${FPI_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${packaging}/fpi.svg)
    elseif(FPI_MAGICK_CONVERT)
        set(render ${FPI_MAGICK_CONVERT} -background none -density 384 ${packaging}/fpi.svg -resize ${size}x${size} ${png})
    else()
        message(WARNING "Neither rsvg-convert nor ImageMagick found: the package gets the SVG icon only")
        break()
    endif()
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}
        COMMAND ${render}
        DEPENDS ${packaging}/fpi.svg VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages, in Russian, compressed as Debian installs them. fpi's carries
# the version and the contact; fpi-data's is its --help.
find_program(FPI_HELP2MAN help2man)
set(manuals ${generated}/man/fpi.1.gz)
configure_file(${packaging}/fpi.1 ${generated}/fpi.1 @ONLY)
add_custom_command(OUTPUT ${generated}/man/fpi.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${generated}/fpi.1 ${generated}/man/fpi.1
    COMMAND gzip -9nf ${generated}/man/fpi.1
    DEPENDS ${generated}/fpi.1 VERBATIM)
# help2man names its own sections in the language of its locale (scripts/setup
# makes ru_RU.UTF-8); any UTF-8 locale keeps the Russian help text as it is.
execute_process(COMMAND locale -a OUTPUT_VARIABLE locales ERROR_QUIET)
if(locales MATCHES "ru_RU\\.utf8")
    set(FPI_MAN_LOCALE ru_RU.UTF-8)
else()
    set(FPI_MAN_LOCALE C.UTF-8)
    message(WARNING "No ru_RU.UTF-8 locale (scripts/setup makes it): fpi-data(1) gets English section names")
endif()
if(FPI_HELP2MAN)
    add_custom_command(OUTPUT ${generated}/man/fpi-data.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/man
        COMMAND ${FPI_HELP2MAN} --locale=${FPI_MAN_LOCALE} --include=${packaging}/fpi-data.h2m --no-info --no-discard-stderr
                --version-string=${PROJECT_VERSION} --section=1 --output=${generated}/man/fpi-data.1
                $<TARGET_FILE:fpi-data>
        COMMAND gzip -9nf ${generated}/man/fpi-data.1
        DEPENDS fpi-data ${packaging}/fpi-data.h2m VERBATIM)
    list(APPEND manuals ${generated}/man/fpi-data.1.gz)
else()
    message(WARNING "help2man not found: the package has no manual page of fpi-data")
endif()

configure_file(${packaging}/${FPI_APP_ID}.metainfo.xml.in ${generated}/${FPI_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
configure_file(${packaging}/rpm-changelog.in ${generated}/rpm-changelog @ONLY)
add_custom_command(OUTPUT ${generated}/changelog.gz
    COMMAND gzip -9nkf ${generated}/changelog
    DEPENDS ${generated}/changelog VERBATIM)

add_custom_target(package_files ALL DEPENDS ${icon_pngs} ${manuals} ${generated}/changelog.gz)

install(TARGETS fpi fpi-data RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/${FPI_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/fpi.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${generated}/${FPI_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The template the program copies into a user's data directory on the first start.
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/fpi/Data DESTINATION ${CMAKE_INSTALL_DATADIR}/fpi
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${packaging}/copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guides for the clinic, with the user's guide's pictures.
install(FILES ${CMAKE_SOURCE_DIR}/docs/руководство-администратора.md ${CMAKE_SOURCE_DIR}/docs/руководство-пользователя.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fpi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "FPI developers <${FPI_CONTACT_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "FPI developers <${FPI_CONTACT_EMAIL}>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${FPI_CONTACT_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The layout's metrics come from these faces; Qt's own dialogs speak Russian from the last.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core, qt6-translations-l10n")
# cpack warns while the contact is still the example one (cmake/package_contact.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/package_contact.cmake)
# The description both packages carry, after the Debian one's summary line.
set(fpi_description
"Gives the Freiburg Personality Inventory (FPI) to one subject at a time,
scores the answers, converts the twelve raw scores into scale scores from
1 to 9, keeps a journal of results and prints a one-page report. The
command fpi-data loads the licensed item texts, converts the tables of an
earlier installation and exports the results. Each user's data lives in
~/.local/share/fpi/Data (or on a PostgreSQL server named there in
pg_service.conf); removing or purging the package keeps it.

Проводит Фрайбургский личностный опросник (FPI) с одним обследуемым за раз,
подсчитывает ответы, переводит двенадцать сырых баллов в шкальные оценки
от 1 до 9, ведёт журнал результатов и печатает отчёт на одной странице.
Команда fpi-data загружает лицензионные тексты вопросов, переносит таблицы
прежней установки и выгружает результаты. Данные каждого пользователя
хранятся в ~/.local/share/fpi/Data (или на сервере PostgreSQL, названном
там в pg_service.conf); удаление пакета (apt remove, apt purge) их не трогает.")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Freiburg Personality Inventory (FPI) / личностный опросник FPI\n${fpi_description}")

# The RPM package: the same files, its dependencies the shared libraries the
# programs need (found by rpmbuild, as "libQt6Widgets.so.6()(64bit)"), which
# every RPM-based system names alike.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Science")
set(CPACK_RPM_PACKAGE_URL ${FPI_CONTACT_URL})
set(CPACK_RPM_PACKAGE_VENDOR "FPI developers")
set(CPACK_RPM_PACKAGE_SUMMARY "Freiburg Personality Inventory (FPI) questionnaire")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${fpi_description}")
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager FPI developers <${FPI_CONTACT_EMAIL}>")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_AUTOPROV OFF)
set(CPACK_RPM_CHANGELOG_FILE ${generated}/rpm-changelog)
# The system's own folders are the system's, not the package's.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/icons /usr/share/icons/hicolor /usr/share/icons/hicolor/scalable
    /usr/share/icons/hicolor/scalable/apps /usr/share/icons/hicolor/48x48 /usr/share/icons/hicolor/48x48/apps
    /usr/share/icons/hicolor/256x256 /usr/share/icons/hicolor/256x256/apps /usr/share/metainfo
    /usr/share/man /usr/share/man/man1 /usr/share/doc)
include(CPack)
