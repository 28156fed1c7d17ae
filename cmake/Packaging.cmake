# What an installed Pelko carries beside its programs (man pages, shell completion,
# AppStream metainfo), and the Debian package that `cpack -G DEB` makes of it.
include(GNUInstallDirs)

set(PELKO_DATA_DIR ${CMAKE_SOURCE_DIR}/data)
set(PELKO_METAINFO ${CMAKE_BINARY_DIR}/data/app.pelko.Pelko.metainfo.xml)
configure_file(${PELKO_DATA_DIR}/app.pelko.Pelko.metainfo.xml.in ${PELKO_METAINFO} @ONLY)
install(FILES ${PELKO_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages carry the version and are installed compressed, as Debian keeps them.
find_program(PELKO_GZIP gzip REQUIRED)
set(PELKO_MAN_PAGES pelko pelko-mdfind pelko-devicesim pelko-collector)
set(man_outputs)
foreach(page ${PELKO_MAN_PAGES})
  set(source ${PELKO_DATA_DIR}/man/${page}.1)
  set(page_file ${CMAKE_BINARY_DIR}/data/man/${page}.1)
  configure_file(${source} ${page_file} @ONLY)
  add_custom_command(OUTPUT ${page_file}.gz
    COMMAND ${PELKO_GZIP} -9nc ${page_file} > ${page_file}.gz
    DEPENDS ${page_file} ${source}
    COMMENT "Compressing the man page ${page}.1")
  list(APPEND man_outputs ${page_file}.gz)
  install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(pelko_man_pages ALL DEPENDS ${man_outputs})

# bash-completion loads a command's completion from a file of the command's name.
foreach(command pelko pelko-mdfind pelko-devicesim)
  install(FILES ${PELKO_DATA_DIR}/completion/pelko.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${command})
endforeach()

set(CPACK_PACKAGE_NAME pelko)
set(CPACK_PACKAGE_VENDOR "Pelko")
set(PELKO_PACKAGE_CONTACT "Pelko <hello@pelko.app>" CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_CONTACT "${PELKO_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console for the live system log of iOS devices")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Pelko shows the live system log of iPhones and iPads plugged in by USB, in a window "
    "or on a terminal, replays captured streams and lists the Xcode projects in a home "
    "folder. A simulated device lets it run without an iPhone.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://pelko.app/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The libraries come mostly from what the programs link (dpkg-shlibdeps); the daemon that
# reaches real devices is a recommendation, since the demo runs without it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no program links: the collector's default store (a plugin), libcurl, which the SDK
# opens when it first sends, and libimobiledevice and libusbmuxd, which device access opens
# when a device first needs them. Each of the latter is the package holding the library
# the build was made with, at least that version: curl's options and libimobiledevice's
# structures are those of the headers compiled against.
find_program(PELKO_DPKG_QUERY dpkg-query)
function(pelko_library_package out file fallback version)
  set(package "${fallback}")
  if(file AND PELKO_DPKG_QUERY)
    execute_process(COMMAND "${PELKO_DPKG_QUERY}" -S "${file}"
                    OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)")
      set(package "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(version)
    string(APPEND package " (>= ${version})")
  endif()
  set(${out} "${package}" PARENT_SCOPE)
endfunction()
pelko_library_package(pelko_curl_package "${QAV_CURL_LIBRARY_FILE}" libcurl4 "${QAV_CURL_VERSION}")
pelko_library_package(pelko_imobiledevice_package "${PELKO_IMOBILEDEVICE_LIBRARY_FILE}"
  libimobiledevice6 "${PELKO_IMOBILEDEVICE_VERSION}")
pelko_library_package(pelko_usbmuxd_package "${PELKO_USBMUXD_LIBRARY_FILE}"
  libusbmuxd6 "${PELKO_USBMUXD_VERSION}")
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS libqt6sql6-sqlite "${pelko_curl_package}"
  "${pelko_imobiledevice_package}" "${pelko_usbmuxd_package}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "usbmuxd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libimobiledevice-utils, plocate, libqt6sql6-psql")
include(CPack)
