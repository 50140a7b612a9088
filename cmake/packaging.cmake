# Installation and the Debian package.
#
#   cmake --install build/x64 --prefix /usr/local     engines in <prefix>/games, manual pages in
#                                                     <prefix>/share/man/man6
#   cpack --config build/x64/CPackConfig.cmake -G DEB a .deb for /usr/games, like Debian's engines
#
# Debian's chess engines install into games/, not bin/; TARNWICK_INSTALL_BINDIR=bin puts them on
# an ordinary PATH instead. The manual pages are installed compressed (gzip -9n: no name or time
# in the header, so that the same sources give the same package).

include(GNUInstallDirs)

set(TARNWICK_INSTALL_BINDIR games CACHE STRING
  "Folder under the install prefix for the engines (games, as Debian's engines, or bin)")

# The package's version is the one its changelog's latest entry gives, so that the two cannot
# disagree: "tarnwick (1.0-1) unstable; ..." -> upstream 1.0, revision 1.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog TARNWICK_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT TARNWICK_CHANGELOG_HEAD MATCHES "^([a-z0-9.+-]+) \\(([0-9][A-Za-z0-9.+~]*)-([A-Za-z0-9.+~]+)\\)")
  message(FATAL_ERROR "packaging/changelog: the first line is not \"name (version-revision) ...\"")
endif()
set(TARNWICK_PACKAGE_NAME ${CMAKE_MATCH_1})
set(TARNWICK_PACKAGE_VERSION ${CMAKE_MATCH_2})
set(TARNWICK_PACKAGE_REVISION ${CMAKE_MATCH_3})

find_program(TARNWICK_GZIP gzip)
set(TARNWICK_MAN_PAGES tarnwick.6 tarnwick-next.6)
set(TARNWICK_MAN_FILES)
set(TARNWICK_GZIP_OUTPUTS)
set(TARNWICK_DEB_DIR ${CMAKE_BINARY_DIR}/packaging)
foreach(page ${TARNWICK_MAN_PAGES})
  if(TARNWICK_GZIP)
    set(out ${TARNWICK_DEB_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWICK_DEB_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/man/${page} ${TARNWICK_DEB_DIR}/man/${page}
      COMMAND ${TARNWICK_GZIP} -9nf ${TARNWICK_DEB_DIR}/man/${page}
      DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    list(APPEND TARNWICK_MAN_FILES ${out})
    list(APPEND TARNWICK_GZIP_OUTPUTS ${out})
  else()
    list(APPEND TARNWICK_MAN_FILES ${CMAKE_SOURCE_DIR}/man/${page})
  endif()
endforeach()

# Debian wants the package's changelog compressed the same way, under its own name.
if(TARNWICK_GZIP)
  set(out ${TARNWICK_DEB_DIR}/doc/changelog.Debian.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWICK_DEB_DIR}/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${TARNWICK_DEB_DIR}/doc/changelog.Debian
    COMMAND ${TARNWICK_GZIP} -9nf ${TARNWICK_DEB_DIR}/doc/changelog.Debian
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the package changelog"
    VERBATIM)
  list(APPEND TARNWICK_GZIP_OUTPUTS ${out})
  set(TARNWICK_CHANGELOG_FILE ${out})
endif()
add_custom_target(tarnwick_install_files ALL DEPENDS ${TARNWICK_GZIP_OUTPUTS})

set(TARNWICK_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TARNWICK_PACKAGE_NAME})
install(TARGETS tarnwick tarnwick-next RUNTIME DESTINATION ${TARNWICK_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, and every package) also drops the compilers'
# version strings and the old note section, as Debian's own strip step does.
if(CMAKE_OBJCOPY)
  foreach(engine tarnwick tarnwick-next)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TARNWICK_INSTALL_BINDIR}/${engine}\"
          RESULT_VARIABLE status)
        if(status)
          message(FATAL_ERROR \"objcopy could not clean ${engine}\")
        endif()
      endif()")
  endforeach()
endif()
install(FILES ${TARNWICK_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${TARNWICK_DOC_DIR})
# What only the Debian package carries: its changelog and the notes for lintian. A plain
# cmake --install leaves them out; cpack installs this component too.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${TARNWICK_PACKAGE_NAME}
  COMPONENT debian EXCLUDE_FROM_ALL)
if(TARNWICK_CHANGELOG_FILE)
  install(FILES ${TARNWICK_CHANGELOG_FILE} DESTINATION ${TARNWICK_DOC_DIR}
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# Symbols bound at load time, so that the whole global offset table can be read-only (the
# "bindnow" half of Debian's hardening; the linker already makes it read-only after relocation).
target_link_options(tarnwick PRIVATE LINKER:-z,relro LINKER:-z,now)
target_link_options(tarnwick-next PRIVATE LINKER:-z,relro LINKER:-z,now)

if(TARNWICK_NATIVE)
  message(WARNING "TARNWICK_NATIVE is on: an installed or packaged engine runs only on processors "
                  "like this one. Build the package with TARNWICK_NATIVE=OFF.")
endif()

# --- cpack -G DEB ---------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME ${TARNWICK_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${TARNWICK_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "The Tarnwick developers <tarnwick@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UCI chess engines tarnwick and tarnwick-next")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# One package with everything: the engines (the default component) and the Debian files.
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME ${TARNWICK_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_VERSION ${TARNWICK_PACKAGE_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARNWICK_PACKAGE_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tarnwick developers <tarnwick@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the engines link (libc, libstdc++, libgcc) and their least versions, as
# dpkg-shlibdeps finds them in the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The package is made from the 64-bit build: dpkg gives the architecture (amd64). From the
# 32-bit build on an amd64 machine, dpkg-shlibdeps would name amd64's lib32 packages, which an
# i386 system does not have.
# The long description under the synopsis; CPack indents each line and writes the empty ones
# as " .", as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Two chess engines that speak the Universal Chess Interface (UCI) protocol.
They have no board display of their own: a chess interface or a match
manager starts them and talks to them through pipes. Interfaces that speak
only the xboard protocol can use them through polyglot.

tarnwick searches with a principal-variation alpha-beta search over a
tapered material and piece-square evaluation.

tarnwick-next shares its board code and adds a modern search, a tuned
evaluation, several best lines (MultiPV), pondering, lazy SMP threads,
limited strength, Fischer random chess (Chess960), win/draw/loss estimates
and the perft, d and eval commands.

Both engines run a fixed benchmark with the argument bench.")

include(CPack)
