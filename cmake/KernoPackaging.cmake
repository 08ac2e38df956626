# The packages users install: on Linux a Debian package kerno_<version>_<arch>.deb, from the
# Windows cross build an archive kerno-<version>-win64.zip. Both hold what KernoInstall.cmake
# installs, and take their version from project().

set(CPACK_PACKAGE_NAME kerno)
set(CPACK_PACKAGE_VENDOR "the Kerno developers")
set(CPACK_PACKAGE_CONTACT "the Kerno developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware uploader for devices on a serial port")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kerno uploads a firmware image to a device over a serial port under the"
  "device's XON/XOFF flow control, then checks the device's own length and"
  "CRC-32 of what it received. It comes as a window (kerno), a command-line"
  "uploader (kerno-flash) and a simulated device on a pseudo-terminal for"
  "trying both without hardware (kerno-device-sim). The device's side of the"
  "protocol comes as a receiver in portable C for device firmware.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_FILE_NAME kerno-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The dependencies are those of the shared libraries the programs link (dpkg-shlibdeps), so a
  # new Qt or C library version never leaves a stale list behind.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Qt's own texts in Russian (the file dialog, the buttons of a box), which the window loads
  # at start-up; no library links them, so dpkg-shlibdeps cannot name them.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
endif()

include(CPack)
