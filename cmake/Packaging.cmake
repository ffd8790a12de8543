# Debian package of the installed files: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME digitacaoph)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "digitacaoph")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pH recording module for meat plants")
set(CPACK_PACKAGE_DESCRIPTION
  "Plug-in module (libdigitacaoph.so) that a plant's host program loads to
record the pH of carcass halves, with a station simulator (virtual barcode
reader, pH meter, scale and label printer) and the database deployment
(sqitch project and digitacaoph-db).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Seed 06f488cb maintainers <maintainers@users.noreply.c-seed-06f488cb.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Libraries linked directly (Qt, libpq, cups, libxlsxwriter) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What shlibdeps cannot see: the deployment tools, and the Qt plug-ins loaded at run time
# (xcb platform plug-in in libqt6gui6, media back-ends for the sounds in libqt6multimedia6).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sqitch, libdbd-pg-perl, postgresql-client, libqt6gui6, libqt6multimedia6, adduser")
# The station folder's group and mode.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/postinst;${CMAKE_SOURCE_DIR}/packaging/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# QSoundEffect plays through a PulseAudio server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")

include(CPack)
