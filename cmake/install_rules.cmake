# What `cmake --install` puts where, and the .deb that CPack makes of it.
# Host names carry the project's prefix so that none clashes with a system
# program (coreutils has an `install`); on the install disks the programs
# keep their DOS names, which the demo lays out.

set(TARSIVO_LIBEXEC_DIR "${CMAKE_INSTALL_LIBEXECDIR}/tarsivo")
set(TARSIVO_DATA_DIR "${CMAKE_INSTALL_DATADIR}/tarsivo")

# A program target installed under another name; nothing when the target does
# not exist (yet) in this tree.
function(tarsivo_install_program target destination name)
  if(TARGET ${target})
    install(PROGRAMS "$<TARGET_FILE:${target}>" DESTINATION "${destination}" RENAME "${name}")
  endif()
endfunction()

function(tarsivo_install_rules)
  tarsivo_install_program(install_program "${CMAKE_INSTALL_BINDIR}" tarsivo-install)
  tarsivo_install_program(bootmend "${CMAKE_INSTALL_BINDIR}" tarsivo-bootmend)
  tarsivo_install_program(mkdisks "${CMAKE_INSTALL_BINDIR}" tarsivo-mkdisks)
  # Stand-ins for the DOS and product programs, only run inside a machine.
  foreach(stand_in setver sfx kernel)
    tarsivo_install_program(${stand_in} "${TARSIVO_LIBEXEC_DIR}" ${stand_in})
  endforeach()

  install(PROGRAMS "${CMAKE_SOURCE_DIR}/tools/tarsivo-demo.sh"
          DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME tarsivo-demo)
  install(DIRECTORY "${CMAKE_SOURCE_DIR}/examples/demo/" DESTINATION "${TARSIVO_DATA_DIR}/demo")
  install(FILES "${CMAKE_SOURCE_DIR}/man/tarsivo-install.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  if(TARGET mkdisks)
    install(FILES "${CMAKE_SOURCE_DIR}/man/tarsivo-mkdisks.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
  install(FILES "${CMAKE_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tarsivo-install")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tarsivo-install)
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_CONTACT "Tarsivo installer team <installer@tarsivo.invalid>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarsivo DOS installer on a Linux host, with BOOTMEND and a demo machine")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY tarsivo)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endfunction()
