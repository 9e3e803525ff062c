# Installation and the Debian package: the launcher and the programs, the data set,
# the desktop entry, icons, AppStream metadata, manual pages and documentation.
# `cmake --install` and CPack's DEB generator both use these rules.
include(GNUInstallDirs)

set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(_generated ${PROJECT_BINARY_DIR}/packaging)

# The installed program reads data/ under its working directory, so it lives outside
# PATH and the launcher in bin/ changes to the share directory before starting it.
set(VANTRELLE_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/vantrelle)
set(VANTRELLE_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/vantrelle)
set(VANTRELLE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vantrelle)
set(VANTRELLE_FULL_SHARE_DIR ${CMAKE_INSTALL_FULL_DATADIR}/vantrelle)
set(VANTRELLE_FULL_PROGRAM_DIR ${CMAKE_INSTALL_FULL_LIBEXECDIR}/vantrelle)
set(VANTRELLE_APPSTREAM_ID org.vantrelle.Vantrelle)
set(VANTRELLE_PACKAGE_MAINTAINER "The Vantrelle developers <developers@vantrelle.invalid>"
  CACHE STRING "Maintainer field of the Debian package")

# The release's date comes from its entry in the changelog, which must be the newest.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${_packaging}/debian/changelog ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${_packaging}/debian/changelog _changelog)
list(GET _changelog 0 _newest)
if(NOT _newest MATCHES "^vantrelle \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog must open with an entry for version ${PROJECT_VERSION}")
endif()
foreach(_line IN LISTS _changelog)
  if(_line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(_day ${CMAKE_MATCH_1})
    set(_year ${CMAKE_MATCH_3})
    set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND _months ${CMAKE_MATCH_2} _month)
    math(EXPR _month "${_month} + 1")
    break()
  endif()
endforeach()
if(NOT DEFINED _day OR _month EQUAL 0)
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry has no valid trailer line")
endif()
string(LENGTH "${_day}" _day_digits)
if(_day_digits EQUAL 1)
  set(_day 0${_day})
endif()
if(_month LESS 10)
  set(_month 0${_month})
endif()
set(VANTRELLE_RELEASE_DATE ${_year}-${_month}-${_day})

if(NOT VANTRELLE_DATA)
  install(CODE "message(FATAL_ERROR \"Vantrelle installs with its data set: configure with VANTRELLE_DATA=ON\")")
  return()
endif()

# Programs.
file(RELATIVE_PATH VANTRELLE_LAUNCHER_TO_SHARE ${CMAKE_INSTALL_FULL_BINDIR} ${VANTRELLE_FULL_SHARE_DIR})
file(RELATIVE_PATH VANTRELLE_LAUNCHER_TO_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR} ${VANTRELLE_FULL_PROGRAM_DIR}/vantrelle)
configure_file(${_packaging}/vantrelle.in ${_generated}/vantrelle @ONLY)
install(PROGRAMS ${_generated}/vantrelle DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vantrelle RUNTIME DESTINATION ${VANTRELLE_PROGRAM_DIR})
install(TARGETS vantrelle-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The data set, file by file as the show manifest lists it and the generator makes it.
vantrelle_show_data_files(_data_names)
list(TRANSFORM _data_names PREPEND ${PROJECT_BINARY_DIR}/data/ OUTPUT_VARIABLE _data_files)
install(FILES ${_data_files} DESTINATION ${VANTRELLE_SHARE_DIR}/data)

# Desktop integration: the entry, the icons and the AppStream description.
install(FILES ${_packaging}/vantrelle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icons, each of the generator's outputs under icons/ at its place in the theme
# (hicolor/NxN/apps/vantrelle.png): named one by one, so a stale file is never shipped.
get_directory_property(_generated_files DIRECTORY ${PROJECT_SOURCE_DIR}/tools/datagen DEFINITION other_outputs)
list(FILTER _generated_files INCLUDE REGEX "^${PROJECT_BINARY_DIR}/icons/.*\\.png$")
if(NOT _generated_files)
  message(FATAL_ERROR "the data generator's outputs (other_outputs in tools/datagen) hold no icons")
endif()
foreach(_icon IN LISTS _generated_files)
  file(RELATIVE_PATH _theme_path ${PROJECT_BINARY_DIR}/icons ${_icon})
  get_filename_component(_theme_dir ${_theme_path} DIRECTORY)
  install(FILES ${_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/${_theme_dir})
endforeach()
configure_file(${_packaging}/vantrelle.metainfo.xml.in
  ${_generated}/${VANTRELLE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${_generated}/${VANTRELLE_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages and the changelog, compressed the way Debian keeps them (no name or
# time stamp in the gzip header, so the package is reproducible).
find_program(VANTRELLE_GZIP gzip REQUIRED)
function(vantrelle_gzip source target)
  execute_process(COMMAND ${VANTRELLE_GZIP} -9 -n -c INPUT_FILE ${source} OUTPUT_FILE ${target}
    RESULT_VARIABLE _failed)
  if(_failed)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()
foreach(_page vantrelle.6 vantrelle-capture.1)
  configure_file(${_packaging}/man/${_page}.in ${_generated}/${_page} @ONLY)
  vantrelle_gzip(${_generated}/${_page} ${_generated}/${_page}.gz)
  string(REGEX REPLACE ".*\\." "" _section ${_page})
  install(FILES ${_generated}/${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section})
endforeach()
vantrelle_gzip(${_packaging}/debian/changelog ${_generated}/changelog.gz)

# The licence in Debian's machine-readable form, its text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _licence)
string(FIND "${_licence}" "Permission is hereby granted" _terms)
string(SUBSTRING "${_licence}" ${_terms} -1 _licence)
string(STRIP "${_licence}" _licence)
string(REGEX REPLACE "\n\n" "\n.\n" _licence "${_licence}")
string(REGEX REPLACE "\n" "\n " VANTRELLE_LICENCE_TERMS "${_licence}")
configure_file(${_packaging}/debian/copyright.in ${_generated}/copyright @ONLY)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${_generated}/copyright ${_generated}/changelog.gz DESTINATION ${VANTRELLE_DOC_DIR})

# `cmake --build <dir> --target uninstall` removes what the last install wrote.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -DOWN_DIRECTORIES=${VANTRELLE_SHARE_DIR}:${VANTRELLE_PROGRAM_DIR}:${VANTRELLE_DOC_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/VantrelleUninstall.cmake
  COMMENT "Removing the files of the last install"
  VERBATIM)

# The Debian package: built by scripts/package.sh from a build configured for /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrelle)
set(CPACK_PACKAGE_VENDOR "The Vantrelle developers")
set(CPACK_PACKAGE_CONTACT "${VANTRELLE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual presentation set to music")
set(CPACK_PACKAGE_DESCRIPTION
  "Vantrelle shows a sequence of scenes on a 320 x 200 display, chosen by commands\n"
  "inside its music module: logo letters, picture cards, a swarm of light flares\n"
  "moving through the Lorenz system, a feedback trail of rotating square trees and\n"
  "a ray-cast tunnel.\n"
  "\n"
  "vantrelle-capture records the same show, frame for frame and with its sound, to\n"
  "PNG frames or (with ffmpeg) a video.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTRELLE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link are found by dpkg-shlibdeps; ffmpeg is run only to
# write a video.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
