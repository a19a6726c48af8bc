# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE): the
# package names a maintainer and a home page, and both come from the build's
# FPI_CONTACT_EMAIL and FPI_CONTACT_URL. While they are still the reserved
# example domain the packager is told how to set the clinic's own.
if(CPACK_PACKAGE_CONTACT MATCHES "example\\.org" OR CPACK_DEBIAN_PACKAGE_HOMEPAGE MATCHES "example\\.org")
    message(WARNING "The package's contact is still the example one (${CPACK_PACKAGE_CONTACT}, "
                    "${CPACK_DEBIAN_PACKAGE_HOMEPAGE}). Set your own when configuring the build: cmake -S . -B build "
                    "-DFPI_CONTACT_EMAIL=address -DFPI_CONTACT_URL=https://page")
endif()
