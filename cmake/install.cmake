# What `cmake --install` puts where (CMAKE_INSTALL_PREFIX and DESTDIR as usual):
#
#   <libexecdir>/korvantis-patcher/   Patcher, patcher-cli, patcherpatch and patcher-publish side
#                                     by side: the self-update helper replaces the program beside it
#   <bindir>/korvantis-patcher        relative links to the window program, to patcher-cli and to
#   <bindir>/patcher-cli              the operators' publisher, so that the tree works wherever
#   <bindir>/patcher-publish          it is unpacked
#   <datadir>/applications/<id>.desktop
#   <datadir>/metainfo/<id>.metainfo.xml
#   <datadir>/icons/hicolor/<n>x<n>/apps/<id>.png
#   <mandir>/man1/korvantis-patcher.1.gz, patcher-cli.1.gz, patcher-publish.1.gz
#                                     made by help2man from --help
#
# <id> is KORVANTIS_DESKTOP_ID; the window program carries the same name and its window class,
# KORVANTIS_WM_CLASS, which the desktop entry names as StartupWMClass.
include(GNUInstallDirs)

set(KORVANTIS_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/korvantis-patcher)
set(KORVANTIS_WINDOW_COMMAND korvantis-patcher)

# The version of the package and of the metainfo's release: the patcher's own, as its window's
# title shows it.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/common/product_constants.h version_line
     REGEX "kPatcherVersion = L\"[^\"]+\"")
string(REGEX MATCH "\"([^\"]+)\"" version_match "${version_line}")
set(KORVANTIS_PACKAGE_VERSION ${CMAKE_MATCH_1})

# Dates written into the installed files: the commit's, so that the same sources give the same
# files; the day of the configuration outside a checkout.
if(KORVANTIS_GIT_COMMIT_TIME)
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${KORVANTIS_GIT_COMMIT_TIME})
  string(TIMESTAMP KORVANTIS_RELEASE_DATE "%Y-%m-%d" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  set(date_environment SOURCE_DATE_EPOCH=${KORVANTIS_GIT_COMMIT_TIME})
else()
  string(TIMESTAMP KORVANTIS_RELEASE_DATE "%Y-%m-%d" UTC)
  set(date_environment "")
endif()

# --- programs ----------------------------------------------------------------------------------
set(programs patcher-cli patcherpatch patcher-publish)
if(TARGET Patcher)
  list(APPEND programs Patcher)
endif()
# The window carries its web engine's module inside it.
install(TARGETS ${programs} RUNTIME DESTINATION ${KORVANTIS_PROGRAM_DIR})

# A link in <bindir> named `name` to `program` in the program folder, made in the build tree and
# installed as a link.
function(korvantis_command_link name program)
  file(RELATIVE_PATH target ${CMAKE_INSTALL_FULL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${KORVANTIS_PROGRAM_DIR}/${program})
  set(link ${CMAKE_BINARY_DIR}/install-links/${name})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
korvantis_command_link(patcher-cli patcher-cli)
korvantis_command_link(patcher-publish patcher-publish)
if(TARGET Patcher)
  korvantis_command_link(${KORVANTIS_WINDOW_COMMAND} Patcher)
endif()

# --- manual pages ------------------------------------------------------------------------------
# Made from --help and --version, so that they say what the programs say. The program runs under
# the name it is installed as, which its synopsis shows.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
function(korvantis_manual_page target command description)
  set(folder ${CMAKE_BINARY_DIR}/man)
  set(page ${folder}/${command}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}> ${folder}/${command}
    # A sanitizer build reports the allocations Qt keeps at exit; they are no concern here.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${date_environment}
            ${HELP2MAN} --no-info --section=1 --source=Korvantis "--name=${description}"
            --output=${page} ${folder}/${command}
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${target}
    COMMENT "Making the manual page ${command}.1 from ${command} --help"
    VERBATIM)
  add_custom_target(manual-${command} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
if(HELP2MAN AND GZIP)
  korvantis_manual_page(patcher-cli patcher-cli
                        "bring a Korvantis game folder up to date and start the game, without a window")
  korvantis_manual_page(patcher-publish patcher-publish
                        "publish signed Korvantis releases into a patch server's folder and check them")
  if(TARGET Patcher)
    korvantis_manual_page(Patcher ${KORVANTIS_WINDOW_COMMAND}
                          "the Korvantis patcher and launcher")
  endif()
else()
  message(WARNING "help2man or gzip is missing: the manual pages are not made "
                  "(scripts/install-deps installs them)")
endif()

# --- desktop entry, metainfo, icons ------------------------------------------------------------
if(TARGET Patcher)
  set(desktop_entry ${CMAKE_BINARY_DIR}/desktop/${KORVANTIS_DESKTOP_ID}.desktop)
  set(metainfo ${CMAKE_BINARY_DIR}/desktop/${KORVANTIS_DESKTOP_ID}.metainfo.xml)
  configure_file(${PROJECT_SOURCE_DIR}/data/korvantis-patcher.desktop.in ${desktop_entry} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/data/korvantis-patcher.metainfo.xml.in ${metainfo} @ONLY)
  install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # Drawn by tools/make_skin_images.py; the largest is the resource archive's window icon.
  foreach(size 16 22 24 32 48 64 128)
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/icon-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${KORVANTIS_DESKTOP_ID}.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/src/res/icon_patcher.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
          RENAME ${KORVANTIS_DESKTOP_ID}.png)
endif()
