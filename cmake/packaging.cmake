# Installing vexa and packaging it for Debian.
#
# `cmake --install build` puts the program in bin/, its manual page in
# share/man/man1/, its bash completion in share/bash-completion/completions/
# and its copyright file, changelog and examples in share/doc/vexa/ under
# the prefix (/usr/local unless configured otherwise); DESTDIR works as
# usual. `cpack -G DEB` in the build folder makes the .deb, which
# installs the same files under /usr, the page and the changelog gzipped.

include(GNUInstallDirs)

install(TARGETS vexa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/vexa.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completion/vexa.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vexa)

set(VEXA_PACKAGE_MAINTAINER "vexa maintainers <maintainers@users.noreply.c-seed-b68fe33f.example>"
    CACHE STRING "The Maintainer field of the Debian package")

# The changelog's entry is signed by the package's maintainer.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The sample batch, its drawings and what they convert to.
install(FILES ${PROJECT_SOURCE_DIR}/examples/a.dxf ${PROJECT_SOURCE_DIR}/examples/b.dxf
              ${PROJECT_SOURCE_DIR}/examples/jobs.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/examples/expected/a2.dxf
              ${PROJECT_SOURCE_DIR}/examples/expected/b2.dxf
              ${PROJECT_SOURCE_DIR}/examples/expected/screen.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/expected)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VEXA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clean DXF drawing files in batches")
# CPack puts the summary first and indents the rest as Debian wants it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"vexa writes each DXF drawing it is given as a minimal DXF file that holds
a single ENTITIES section in which every LINE and 3DFACE entity has become
a 3DFACE, and it reports the number of polygons found. Drawings are named
on the command line (vexa -s 4 -d clean *.dxf), each output replaced only
when complete; or, as in the MS-DOS program it rebuilds, listed in pairs in
a batch file of DOS text with DOS 8.3 names.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VEXA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The package's dependencies come from the libraries the program links
# against when dpkg-shlibdeps can tell them; otherwise these three are what
# a C++ program built with GCC needs.
find_program(VEXA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VEXA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Debian keeps manual pages and changelogs compressed; both are gzipped in
# the package's staging folder, just before the package is made.
find_program(VEXA_GZIP gzip)
if(VEXA_GZIP)
  set(VEXA_PACKAGED_COMPRESSED usr/${CMAKE_INSTALL_MANDIR}/man1/vexa.1 usr/${CMAKE_INSTALL_DOCDIR}/changelog)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/compress_manual.cmake.in
                 ${PROJECT_BINARY_DIR}/compress_manual.cmake @ONLY)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/compress_manual.cmake)
endif()

include(CPack)

# The test of the install and the package runs the same tools as a user.
if(TARGET install_test)
  target_compile_definitions(install_test PRIVATE
    VEXA_CMAKE_COMMAND="${CMAKE_COMMAND}"
    VEXA_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}"
    VEXA_BUILD_DIR="${PROJECT_BINARY_DIR}")
endif()
