# Desktop install: `cmake --install <build> --prefix P`.
#
# The game reads its data as ../dat from its working directory, so the real
# binary goes to a private folder and P/bin/harmoa is a launcher that enters
# P/share/harmoa/run (an empty folder beside the installed dat/) first.
# (The bin and data folders are GNUInstallDirs' BINDIR and DATADIR: the
# Debian package sets them to games and share/games, where Debian keeps
# games; desktop entry, icons, metainfo, man page and manual stay in
# DATAROOTDIR, where desktops look for them.)

include(GNUInstallDirs)

set(HARMOA_APP_ID io.github.harmoa.Harmoa)

# The metainfo keeps the release notes, newest first; a new project() version
# needs its own entry there, or the notes of the last one would be shipped
# under it.
file(STRINGS "${PROJECT_SOURCE_DIR}/platform/linux/${HARMOA_APP_ID}.metainfo.xml" _harmoa_releases
  REGEX "<release ")
list(GET _harmoa_releases 0 _harmoa_newest)
string(REGEX MATCH "version=\"([^\"]*)\"" _ "${_harmoa_newest}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The newest release in platform/linux/${HARMOA_APP_ID}.metainfo.xml is "
    "'${CMAKE_MATCH_1}', but project() says ${PROJECT_VERSION}: add a <release> for it.")
endif()

set(_harmoa_libexec "${CMAKE_INSTALL_LIBEXECDIR}/harmoa")
set(_harmoa_share "${CMAKE_INSTALL_DATADIR}/harmoa")

# How the launcher names an installed path: relative to its own location
# when both are relative to the prefix, so `--prefix` at install time and
# moving the tree afterwards both keep working; an absolute install dir can
# only be named as it is.
function(_harmoa_launch_path out path)
  if(IS_ABSOLUTE "${path}")
    set(${out} "'${path}'" PARENT_SCOPE)
  elseif(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(${out} "'${CMAKE_INSTALL_PREFIX}/${path}'" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH rel "/${CMAKE_INSTALL_BINDIR}" "/${path}")
    set(${out} "\"$here/${rel}\"" PARENT_SCOPE)
  endif()
endfunction()

_harmoa_launch_path(HARMOA_LAUNCH_GAME "${_harmoa_libexec}/harmoa")
_harmoa_launch_path(HARMOA_LAUNCH_RUN "${_harmoa_share}/run")
_harmoa_launch_path(HARMOA_LAUNCH_DOC "${CMAKE_INSTALL_DOCDIR}")

# Its own folder: the build tree already has the game itself named harmoa.
configure_file("${PROJECT_SOURCE_DIR}/platform/linux/harmoa.in"
  "${PROJECT_BINARY_DIR}/packaging/harmoa" @ONLY)

install(TARGETS harmoa RUNTIME DESTINATION "${_harmoa_libexec}")
install(PROGRAMS "${PROJECT_BINARY_DIR}/packaging/harmoa"
  DESTINATION "${CMAKE_INSTALL_BINDIR}")

# dat/.keep only keeps the folder in git; the game never reads it.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/dat/"
  DESTINATION "${_harmoa_share}/dat"
  REGEX "/\\.[^/]*$" EXCLUDE)
install(DIRECTORY DESTINATION "${_harmoa_share}/run")

# The player's manual as HTML with its pictures (tools/manual_html, as the
# zip and the web page ship it), opened by the desktop entry's manual action
# through the launcher.
set(_harmoa_manual "${PROJECT_BINARY_DIR}/manual")
file(GLOB _harmoa_screenshots CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/screenshots/*.png")
add_custom_command(
  OUTPUT "${_harmoa_manual}/manual.ja.html" "${_harmoa_manual}/manual.en.html" "${_harmoa_manual}/manual.css"
  COMMAND "${PROJECT_SOURCE_DIR}/tools/manual_html" "${_harmoa_manual}"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/manual_html" "${PROJECT_SOURCE_DIR}/docs/manual.ja.md"
          "${PROJECT_SOURCE_DIR}/docs/manual.en.md" ${_harmoa_screenshots}
  COMMENT "Rendering the manual to HTML")
add_custom_target(manual_html ALL
  DEPENDS "${_harmoa_manual}/manual.ja.html" "${_harmoa_manual}/manual.en.html" "${_harmoa_manual}/manual.css")
install(DIRECTORY "${_harmoa_manual}/" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

install(FILES "${PROJECT_SOURCE_DIR}/platform/linux/harmoa.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")

install(FILES "${PROJECT_SOURCE_DIR}/platform/linux/${HARMOA_APP_ID}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/platform/linux/${HARMOA_APP_ID}.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo")
foreach(_harmoa_size 48x48 256x256)
  install(FILES "${PROJECT_SOURCE_DIR}/platform/linux/icons/${_harmoa_size}.png"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${_harmoa_size}/apps"
    RENAME "${HARMOA_APP_ID}.png")
endforeach()

# harmoa-relay, the room server: bin/ under the prefix whatever the game's
# BINDIR is (the Debian package keeps games in /usr/games, but a server is
# no game), its man page in section 8, and its systemd unit, neither enabled
# nor started. The unit's folder is under the prefix unless set: the Debian
# package sets /lib/systemd/system, where Debian 12 keeps units.
if(TARGET harmoa-relay)
  set(HARMOA_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the relay's systemd unit is installed (a relative path is under the prefix)")
  install(TARGETS harmoa-relay RUNTIME DESTINATION bin)
  install(FILES "${PROJECT_SOURCE_DIR}/platform/linux/harmoa-relay.8" DESTINATION "${CMAKE_INSTALL_MANDIR}/man8")
  install(FILES "${PROJECT_SOURCE_DIR}/platform/linux/harmoa-relay.service" DESTINATION "${HARMOA_SYSTEMD_UNIT_DIR}")
endif()
