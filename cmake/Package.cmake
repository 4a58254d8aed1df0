# The installed layout (GNUInstallDirs under CMAKE_INSTALL_PREFIX) and the
# Debian package built from it with CPack (scripts/package.sh).
include(GNUInstallDirs)

# Neutral defaults; a release sets its own on the cmake command line.
set(KEMSA_MAINTAINER_NAME "kemsa developers" CACHE STRING "Maintainer of the package")
set(KEMSA_MAINTAINER_EMAIL "kemsa@example.com" CACHE STRING "Maintainer's e-mail address")
set(KEMSA_HOMEPAGE "https://www.example.com/kemsa" CACHE STRING "Home page of the program")
set(KEMSA_RELEASE_DATE "2026-12-15" CACHE STRING "Date of this version (YYYY-MM-DD)")
if(NOT KEMSA_RELEASE_DATE MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "KEMSA_RELEASE_DATE must be YYYY-MM-DD")
endif()
set(KEMSA_MAINTAINER "${KEMSA_MAINTAINER_NAME} <${KEMSA_MAINTAINER_EMAIL}>")
string(SUBSTRING "${KEMSA_RELEASE_DATE}" 0 4 KEMSA_COPYRIGHT_YEAR)
execute_process(COMMAND date -u -R -d "${KEMSA_RELEASE_DATE} 00:00:00"
                OUTPUT_VARIABLE KEMSA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# Installing needs only what is installed built, not every tool and
# benchmark of the tree: the package script builds those targets itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The executable is the whole program (it carries its modules and the
# upgrader); an installed one finds its libraries in the system's folders.
set_target_properties(kemsa PROPERTIES INSTALL_RPATH "")
install(TARGETS kemsa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(pkgdir ${CMAKE_BINARY_DIR}/packaging)
set(id ${KEMSA_APP_ID})
configure_file(packaging/kemsa.desktop.in ${pkgdir}/${id}.desktop @ONLY)
configure_file(packaging/kemsa.metainfo.xml.in ${pkgdir}/${id}.metainfo.xml @ONLY)
configure_file(packaging/kemsa.1.in ${pkgdir}/kemsa.1 @ONLY)
configure_file(packaging/copyright.in ${pkgdir}/copyright @ONLY)
configure_file(packaging/changelog.in ${pkgdir}/changelog @ONLY)
# Manual pages and changelogs are installed compressed, without a time stamp
# in the gzip header, so the same sources give the same package.
foreach(doc kemsa.1 changelog)
  add_custom_command(
    OUTPUT ${pkgdir}/${doc}.gz
    COMMAND gzip -9 -n -c ${pkgdir}/${doc} > ${pkgdir}/${doc}.gz
    DEPENDS ${pkgdir}/${doc}
    VERBATIM)
endforeach()
add_custom_target(kemsa_install_files ALL DEPENDS ${pkgdir}/kemsa.1.gz ${pkgdir}/changelog.gz)

install(FILES ${pkgdir}/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkgdir}/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pkgdir}/kemsa.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkgdir}/copyright ${pkgdir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${KEMSA_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${id}.svg)
foreach(size ${KEMSA_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/kemsa-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${id}.png)
endforeach()

# The modules the executable carries are loaded from memory, so the package
# tools do not see the libraries they need in the installed file: the
# package-time script below asks dpkg-shlibdeps about them with the
# executable.
file(GENERATE OUTPUT ${pkgdir}/carried-modules.txt
     CONTENT "$<TARGET_FILE:kemsa>\n$<TARGET_FILE:kemsa_net_module>\n$<TARGET_FILE:kemsa_ui_module>\n$<TARGET_FILE:kemsa_web_module>\n$<TARGET_FILE:kemsa_history_module>\n")
set(KEMSA_CARRIED_MODULES_LIST ${pkgdir}/carried-modules.txt)
configure_file(cmake/PackageDepends.cmake.in ${pkgdir}/PackageDepends.cmake @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kemsa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${KEMSA_MAINTAINER_NAME}")
set(CPACK_PACKAGE_CONTACT "${KEMSA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send text messages (SMS) through an SMS gateway")
set(CPACK_PACKAGE_DESCRIPTION
    "kemsa sends short text messages from a PC to mobile phones through an SMS\n"
    "gateway service. People use its window, with an address book of persons and\n"
    "groups. Other programs call it from the command line and read a small\n"
    "result file. Texts are Korean, sent in code page 949.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KEMSA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KEMSA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts in Korean, and a font that draws Korean.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-nanum")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PROJECT_CONFIG_FILE ${pkgdir}/PackageDepends.cmake)
include(CPack)
