# What an installation holds. On Linux: the programs under bin/, the desktop entry, the icon in the
# hicolor theme, the manual pages and the licence. On Windows: a flat folder of programs beside the
# README and the licence, the way an unpacked archive is used.
#
# The programs are picked up by target name, so a Windows build that also makes the window
# (kerno.exe) installs it without further rules here.

if(WIN32)
  set(KERNO_INSTALL_PROGRAMDIR .)
  set(KERNO_INSTALL_DOCDIR .)
else()
  set(KERNO_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_BINDIR})
  set(KERNO_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()

foreach(program kerno kerno-flash kerno-device-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${KERNO_INSTALL_PROGRAMDIR})
  endif()
endforeach()

# The receiver for device firmware goes as source: a device's developer builds it into their own
# firmware, for whatever core it has.
set(kerno_receiver_files device/kerno_receiver.h device/kerno_receiver.c)

if(WIN32)
  install(FILES README.md LICENSE DESTINATION ${KERNO_INSTALL_DOCDIR})
  install(FILES ${kerno_receiver_files} DESTINATION device)
  return()
endif()

install(FILES ${kerno_receiver_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/kerno/device)

# Debian looks for a package's licence under this name.
install(FILES LICENSE DESTINATION ${KERNO_INSTALL_DOCDIR} RENAME copyright)
install(FILES README.md DESTINATION ${KERNO_INSTALL_DOCDIR})

if(TARGET kerno)
  install(FILES src/app/qt/kerno.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES src/app/qt/kerno-256.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
          RENAME kerno.png)
endif()

# Manual pages carry the project's version and are installed compressed, as Debian wants them.
find_program(KERNO_GZIP gzip REQUIRED)
set(kerno_man_pages)
foreach(page kerno-flash.1 kerno-device-sim.1)
  configure_file(docs/man/${page}.in man/${page} @ONLY)
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${KERNO_GZIP} -9nc ${PROJECT_BINARY_DIR}/man/${page} > ${compressed}
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page})
  list(APPEND kerno_man_pages ${compressed})
endforeach()
add_custom_target(kerno_man_pages ALL DEPENDS ${kerno_man_pages})
install(FILES ${kerno_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
