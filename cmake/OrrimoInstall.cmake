# `cmake --install` lays the three bundles out under the prefix, as the build stages them:
#
#   <prefix>/lib/orrimo/Orrimo.app/Orrimo
#   <prefix>/lib/orrimo/Orrimo.app/Daemon Orrimo/Daemon Orrimo    (and its `lib` folder)
#   <prefix>/lib/orrimo/Orrimo.app/phpicalendar-2.24/             (when the source tree holds the viewer folder)
#   <prefix>/lib/orrimo/Tessaly.app/Tessaly
#   <prefix>/lib/orrimo/Tessaly.app/Daemon Orrimo/Daemon Orrimo   (and its `lib` folder)
#   <prefix>/lib/orrimo/PrefsMover.app/PrefsMover
#   <prefix>/bin/orrimo, tessaly, prefsmover                      (links to the programs in their bundles)
#   <prefix>/share/applications/orrimo.desktop
#   <prefix>/share/icons/hicolor/48x48/apps/orrimo.png
#
# Each program finds its bundle from its own executable (the links are resolved), so the bundles must stay
# together in one folder.
include(GNUInstallDirs)

set(ORRIMO_INSTALL_BUNDLES "${CMAKE_INSTALL_LIBDIR}/orrimo" CACHE STRING
    "Folder under the prefix that receives Orrimo.app, Tessaly.app and PrefsMover.app")
set(ORRIMO_VIEWER_SOURCE "${PROJECT_SOURCE_DIR}/resources/phpicalendar-2.24")

function(_orrimo_install_program target bundle_path)
    if(TARGET ${target})
        install(TARGETS ${target} RUNTIME DESTINATION "${ORRIMO_INSTALL_BUNDLES}/${bundle_path}")
    endif()
endfunction()

_orrimo_install_program(Orrimo Orrimo.app)
_orrimo_install_program(Tessaly Tessaly.app)
_orrimo_install_program(PrefsMover PrefsMover.app)
if(TARGET daemon_orrimo)
    set_target_properties(daemon_orrimo PROPERTIES INSTALL_RPATH "$ORIGIN/lib")
    foreach(bundle Orrimo.app Tessaly.app)
        install(TARGETS daemon_orrimo RUNTIME DESTINATION "${ORRIMO_INSTALL_BUNDLES}/${bundle}/Daemon Orrimo")
        install(DIRECTORY DESTINATION "${ORRIMO_INSTALL_BUNDLES}/${bundle}/Daemon Orrimo/lib")
    endforeach()
endif()
if(EXISTS "${ORRIMO_VIEWER_SOURCE}")
    install(DIRECTORY "${ORRIMO_VIEWER_SOURCE}" DESTINATION "${ORRIMO_INSTALL_BUNDLES}/Orrimo.app")
endif()

install(FILES "${PROJECT_SOURCE_DIR}/resources/pictures/icone.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps" RENAME orrimo.png)

# The links in bin/ and the desktop entry name the installed programs by their absolute paths, which are known
# only when installing (`cmake --install --prefix` may change the prefix).
set(orrimo_install_code [[
    set(orrimo_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(orrimo_bundles "@ORRIMO_INSTALL_BUNDLES@")
    set(orrimo_bin "@CMAKE_INSTALL_BINDIR@")
    set(orrimo_data "@CMAKE_INSTALL_DATADIR@")
    file(MAKE_DIRECTORY "${orrimo_root}/${orrimo_bin}")
    foreach(pair "orrimo=Orrimo.app/Orrimo" "tessaly=Tessaly.app/Tessaly" "prefsmover=PrefsMover.app/PrefsMover")
        string(REPLACE "=" ";" pair "${pair}")
        list(GET pair 0 link)
        list(GET pair 1 program)
        if(EXISTS "${orrimo_root}/${orrimo_bundles}/${program}")
            file(RELATIVE_PATH target "${orrimo_root}/${orrimo_bin}" "${orrimo_root}/${orrimo_bundles}/${program}")
            file(REMOVE "${orrimo_root}/${orrimo_bin}/${link}")
            file(CREATE_LINK "${target}" "${orrimo_root}/${orrimo_bin}/${link}" SYMBOLIC)
            message(STATUS "Installing: ${orrimo_root}/${orrimo_bin}/${link} -> ${target}")
            # Listed in install_manifest.txt with what install() wrote, so that an uninstall removes it too;
            # like CMake's own entries, by its path under the prefix (without DESTDIR).
            list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${orrimo_bin}/${link}")
        endif()
    endforeach()

    # Exec holds the program's path as one quoted argument: inside the quotes '"', '`', '$' and '\' take a
    # backslash, then every '\' of the value is doubled, and '%' is written "%%".
    set(exec "${CMAKE_INSTALL_PREFIX}/${orrimo_bundles}/Orrimo.app/Orrimo")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "%" "%%" exec "${exec}")
    set(entry "${orrimo_root}/${orrimo_data}/applications/orrimo.desktop")
    file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Version=1.0
Name=Orrimo
GenericName=Calendar Publisher
Comment=Publish iCalendar files by FTP or into a local folder
Exec=\"${exec}\"
Icon=orrimo
Terminal=false
Categories=Office;Calendar;
StartupNotify=true
")
    message(STATUS "Installing: ${entry}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${orrimo_data}/applications/orrimo.desktop")
]])
string(CONFIGURE "${orrimo_install_code}" orrimo_install_code @ONLY)
install(CODE "${orrimo_install_code}")
