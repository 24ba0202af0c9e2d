# Installation as a Linux program: the executable in PREFIX/bin, what ships
# with it (help pages, sounds) in PREFIX/share/taluvo, the desktop entry, the
# icon, the scan files' MIME types and the manual page in their XDG and man
# places, the terms and changelog in share/doc/taluvo, the package's lintian
# overrides in share/lintian/overrides; `make package` wraps the same into a
# Debian package.
include(GNUInstallDirs)

set(TALUVO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/taluvo)
# The program finds its data folder from its own folder: the path from the
# binary folder to the data folder, as the layout above makes it.
file(RELATIVE_PATH _taluvo_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/taluvo)
target_compile_definitions(taluvo_app PRIVATE TALUVO_RELATIVE_DATA_FOLDER="${_taluvo_data_from_bin}")

install(TARGETS taluvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${TALUVO_INSTALL_DATADIR}/help)
install(DIRECTORY docs/ DESTINATION ${TALUVO_INSTALL_DATADIR}/help/docs)
install(DIRECTORY dist/sounds/ DESTINATION ${TALUVO_INSTALL_DATADIR}/sounds)
install(FILES dist/taluvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/taluvo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES dist/taluvo-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME taluvo.xml)

# The manual page, made from its Markdown source at build time.
set(TALUVO_MAN_PAGE ${PROJECT_BINARY_DIR}/taluvo.1)
add_custom_command(OUTPUT ${TALUVO_MAN_PAGE}
                   COMMAND ${PROJECT_SOURCE_DIR}/scripts/man-page ${PROJECT_SOURCE_DIR}/docs/taluvo.1.md
                           ${PROJECT_VERSION} > ${TALUVO_MAN_PAGE}
                   DEPENDS ${PROJECT_SOURCE_DIR}/scripts/man-page ${PROJECT_SOURCE_DIR}/docs/taluvo.1.md
                           ${PROJECT_SOURCE_DIR}/docs/batch-reference.md
                   COMMENT "Making the manual page taluvo.1" VERBATIM)
# Installed compressed, as man reads it and Debian's policy asks; -n keeps
# the build's time out of the file, so equal pages give equal packages.
add_custom_command(OUTPUT ${TALUVO_MAN_PAGE}.gz
                   COMMAND gzip -9nc ${TALUVO_MAN_PAGE} > ${TALUVO_MAN_PAGE}.gz
                   DEPENDS ${TALUVO_MAN_PAGE}
                   VERBATIM)
add_custom_target(taluvo_man_page ALL DEPENDS ${TALUVO_MAN_PAGE} ${TALUVO_MAN_PAGE}.gz)
install(FILES ${TALUVO_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Who maintains the package: the packager's DEBFULLNAME and DEBEMAIL, as
# Debian's tools take them, when they are set at configure time.
if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(_taluvo_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(_taluvo_maintainer "Taluvo developers <taluvo-developers@example.org>")
endif()
set(TALUVO_PACKAGE_MAINTAINER "${_taluvo_maintainer}"
    CACHE STRING "The package's maintainer: a name and a mail address in angle brackets")

# The terms the program comes under and the changelog of its version, in
# the program's documentation folder (share/doc/taluvo), where a Debian
# system looks for them. SOURCE_DATE_EPOCH, when set, dates the changelog.
set(TALUVO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/taluvo)
string(TIMESTAMP TALUVO_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(dist/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
set(TALUVO_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${TALUVO_CHANGELOG}
                   COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/changelog > ${TALUVO_CHANGELOG}
                   DEPENDS ${PROJECT_BINARY_DIR}/changelog
                   VERBATIM)
add_custom_target(taluvo_changelog ALL DEPENDS ${TALUVO_CHANGELOG})
install(FILES dist/copyright ${TALUVO_CHANGELOG} DESTINATION ${TALUVO_DOC_DIR})

# Words of the program's own texts that lintian's spelling list takes for
# misspellings: the texts keep their words, so the package says so.
install(FILES dist/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME taluvo)

# `make package`: a Debian package of the same files, installed under /usr,
# depending on the distribution's packages of the libraries the program
# links and the font its drawings use.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME taluvo)
set(CPACK_PACKAGE_VENDOR "Taluvo developers")
set(CPACK_PACKAGE_CONTACT "${TALUVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "analysis of analytical ultracentrifugation data")
# The lines of the long description stay within 80 columns, as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "Taluvo solves the Lamm equation by finite elements and fits discrete
species and continuous distributions such as c(s) to sedimentation velocity
and equilibrium scans, in a desktop window or as a batch run (a parameter
file in, an XML report and result files out).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libqt6core6, libqt6gui6, libqt6widgets6, libqt6printsupport6, libopenblas0 | libopenblas0-pthread, liblapacke, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
