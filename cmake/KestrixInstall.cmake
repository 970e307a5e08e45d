# cmake --install: the program folder goes to <prefix>/lib/kestrix/ exactly as the build lays it
# out in bin/ (the program, both engines, kestrix-reg, icon/, help/, Process.avi, contmenu.dll and
# the system/ folder with the registration tool), since the program finds all of them beside its
# own file. <prefix>/bin gets links to the two programs users start, and the desktop gets a
# launcher and the application icon in the hicolor theme.
include(GNUInstallDirs)

set(kx_program_dir ${CMAKE_INSTALL_LIBDIR}/kestrix)

# Installed binaries find the engines beside themselves, as in the build.
set_target_properties(kestrix kestrix-reg qelunzip qelzip32 PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS kestrix kestrix-reg qelunzip qelzip32
        RUNTIME DESTINATION ${kx_program_dir}
        LIBRARY DESTINATION ${kx_program_dir})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/icon ${CMAKE_BINARY_DIR}/bin/help
        DESTINATION ${kx_program_dir})
install(FILES ${CMAKE_BINARY_DIR}/bin/Process.avi ${CMAKE_BINARY_DIR}/bin/contmenu.dll
        DESTINATION ${kx_program_dir})
install(TARGETS kx_regsvr32 RUNTIME DESTINATION ${kx_program_dir}/system)

# Relative links, so the installed tree can be moved or staged with DESTDIR.
file(RELATIVE_PATH kx_bin_to_program /${CMAKE_INSTALL_BINDIR} /${kx_program_dir})
foreach(program kestrix kestrix-reg)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${kx_bin_to_program}/${program}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link}\")")
endforeach()

install(CODE "
  set(KX_TEMPLATE \"${CMAKE_SOURCE_DIR}/resources/desktop/kestrix.desktop.in\")
  set(KX_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kestrix\")
  set(KX_OUTPUT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/kestrix.desktop\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/KestrixDesktopFile.cmake\")")
install(FILES ${CMAKE_SOURCE_DIR}/resources/buttons/kestrix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/resources/buttons/kestrix.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
