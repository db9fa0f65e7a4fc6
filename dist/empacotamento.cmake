# The Debian package (`make package`): the programs, the service unit, the schema files, the sample
# price library and the README. Dependencies come from the binaries (dpkg-shlibdeps) plus the SQL
# drivers Qt loads at run time and adduser for the service user; all are distribution packages.
# The binaries go in stripped; their symbols go to kolvane-dbgsym (a .ddeb beside the .deb, found
# by build id under /usr/lib/debug), which is what a backtrace of a field crash needs.
install(TARGETS kolvane kolvane-admin RUNTIME DESTINATION bin)
if(TARGET kolvane-web)
    install(TARGETS kolvane-web RUNTIME DESTINATION bin)
endif()
if(TARGET mobshift)
    install(TARGETS mobshift RUNTIME DESTINATION bin)
endif()
install(TARGETS plano_exemplo LIBRARY DESTINATION lib/kolvane)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/db/ DESTINATION share/kolvane/db FILES_MATCHING PATTERN "*.sql" PATTERN "*.csv"
        PATTERN "*.md")
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/kolvane)
install(FILES ${CMAKE_SOURCE_DIR}/dist/kolvane@.service ${CMAKE_SOURCE_DIR}/dist/kolvane-web@.service
        DESTINATION lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolvane)
set(CPACK_PACKAGE_VENDOR "KOLVANE")
set(CPACK_PACKAGE_CONTACT "KOLVANE <kolvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Coletor de bilhetes de PABX (call accounting) com serviço systemd")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/dist/debian/postinst ${CMAKE_SOURCE_DIR}/dist/debian/prerm
    ${CMAKE_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
