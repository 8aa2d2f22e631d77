# Installation layout, manual pages and the Debian package (scripts/package builds it).
#   bin/                                  sitequill, sitequill-cli
#   share/applications, share/metainfo,   the desktop entry, its AppStream data and the icon
#   share/icons/hicolor/scalable/apps
#   share/man/man1                        both manual pages, made from the programs' --help
#   lib/systemd/user                      the user unit of drip publishing (sitequill-cli drip)
#   share/doc/sitequill                   README.md, the machine-readable copyright file and the
#                                         changelog (compressed, as Debian keeps it)
# The word tables are built into the programs, so nothing else is read from share/.

include(GNUInstallDirs)

# `cmake --install` and CPack install what is built; they do not build the tests first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(SITEQUILL_APP_ID org.korvel.sitequill)
set(dist ${PROJECT_SOURCE_DIR}/dist)

install(TARGETS sitequill sitequill-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${dist}/${SITEQUILL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dist}/${SITEQUILL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${dist}/${SITEQUILL_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${dist}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sitequill)
# systemd looks for user units of packages in <prefix>/lib/systemd/user, whatever the library folder.
configure_file(${dist}/sitequill-drip.service.in ${PROJECT_BINARY_DIR}/sitequill-drip.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/sitequill-drip.service DESTINATION lib/systemd/user)

# The package's changelog, compressed as Debian keeps it (gzip -n: no name or time inside, so the same
# bytes every build).
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E copy ${dist}/changelog ${PROJECT_BINARY_DIR}/changelog
    COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/changelog
    DEPENDS ${dist}/changelog
    COMMENT "Package changelog"
    VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sitequill)

# Manual pages: help2man runs each built program with --help and --version, so a page says
# exactly what the program's help says. Compressed as Debian keeps them.
find_program(HELP2MAN help2man)
if(HELP2MAN)
    set(pages)
    foreach(item "sitequill|publish article files to many TWCMS websites at once (desktop program)"
                 "sitequill-cli|publish article files to TWCMS websites from the command line")
        string(REPLACE "|" ";" item "${item}")
        list(GET item 0 program)
        list(GET item 1 summary)
        set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
        add_custom_command(OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
            COMMAND ${HELP2MAN} --no-info --locale=C.UTF-8 --name=${summary} --include=${dist}/${program}.h2m
                    --output=${page} $<TARGET_FILE:${program}>
            COMMAND gzip -9nf ${page}
            DEPENDS ${program} ${dist}/${program}.h2m
            COMMENT "Manual page of ${program}"
            VERBATIM)
        list(APPEND pages ${page}.gz)
    endforeach()
    add_custom_target(man ALL DEPENDS ${pages})
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(WARNING "help2man not found: no manual pages (scripts/install-deps installs it)")
endif()

# The Debian package. dpkg-shlibdeps computes the library dependencies from the binaries; a CJK
# font and xdg-open are recommended, since the windows are in Chinese and open folders and pages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sitequill)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "publish article files to many TWCMS websites at once")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sitequill takes article files from local folders and publishes them, in bulk,\n\
to many websites running TWCMS through each site's admin back end, shaping\n\
every article for search engines on the way. It has a site list and profile\n\
editor, a run log, a scheduler, batch site tools and clients of outside\n\
keyword and rewriting services.\n\
.\n\
The package holds the desktop program sitequill and the command-line program\n\
sitequill-cli for unattended runs from cron or a systemd timer.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Sitequill developers <sitequill@korvel.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialog buttons (是/否/取消) come from its Chinese translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
