# What `cmake --install` puts where, and the .deb that CPack makes of it.
# Host names carry the project's prefix so that none clashes with a system
# program (coreutils has an `install`); on the install disks the programs
# keep their DOS names, which the demo lays out.

set(TARSIVO_LIBEXEC_DIR "${CMAKE_INSTALL_LIBEXECDIR}/tarsivo")
set(TARSIVO_DATA_DIR "${CMAKE_INSTALL_DATADIR}/tarsivo")
set(TARSIVO_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/tarsivo-install")

# A program target installed under another name; nothing when the target does
# not exist (yet) in this tree. install(PROGRAMS) never strips, so the
# installed copy is stripped here when stripping is asked for (`cmake
# --install --strip`, and CPack's CPACK_STRIP_FILES), as install(TARGETS)
# would: the demo builds its disks from these copies.
function(tarsivo_install_program target destination name)
  if(NOT TARGET ${target})
    return()
  endif()
  install(PROGRAMS "$<TARGET_FILE:${target}>" DESTINATION "${destination}" RENAME "${name}")
  if(NOT CMAKE_STRIP)
    return()
  endif()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      set(installed \"${destination}/${name}\")
      if(NOT IS_ABSOLUTE \"\${installed}\")
        set(installed \"\${CMAKE_INSTALL_PREFIX}/\${installed}\")
      endif()
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${installed}\" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"cannot strip \$ENV{DESTDIR}\${installed}\")
      endif()
    endif()")
endfunction()

# A text file installed compressed (man pages, the changelog), as Debian
# wants them; gzip -n leaves out the name and time, so that the same text
# gives the same bytes.
function(tarsivo_compressed_file source compressed_name destination)
  find_program(TARSIVO_GZIP gzip REQUIRED)
  set(plain "${CMAKE_BINARY_DIR}/compressed/${destination}/${compressed_name}")
  string(REGEX REPLACE "\\.gz$" "" plain "${plain}")
  add_custom_command(OUTPUT "${plain}.gz"
                     COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${plain}"
                     COMMAND "${TARSIVO_GZIP}" -9 -n -f "${plain}"
                     DEPENDS "${source}" VERBATIM)
  string(MAKE_C_IDENTIFIER "compressed_${destination}_${compressed_name}" target)
  add_custom_target(${target} ALL DEPENDS "${plain}.gz")
  install(FILES "${plain}.gz" DESTINATION "${destination}")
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
  # What tarsivo-demo reads to know a demo folder of its own from the user's.
  install(FILES "${CMAKE_SOURCE_DIR}/tools/demo_folder.sh" DESTINATION "${TARSIVO_DATA_DIR}")

  # A man page for every program in bin/.
  set(pages tarsivo-install tarsivo-bootmend tarsivo-demo)
  if(TARGET mkdisks)
    list(APPEND pages tarsivo-mkdisks)
  endif()
  foreach(page ${pages})
    tarsivo_compressed_file("${CMAKE_SOURCE_DIR}/man/${page}.1" "${page}.1.gz" "${CMAKE_INSTALL_MANDIR}/man1")
  endforeach()

  install(FILES "${CMAKE_SOURCE_DIR}/README.md" "${CMAKE_SOURCE_DIR}/cmake/package/copyright"
          DESTINATION "${TARSIVO_DOC_DIR}")
  # A package without a Debian revision is native: its changelog is changelog.gz.
  tarsivo_compressed_file("${CMAKE_SOURCE_DIR}/cmake/package/changelog" changelog.gz "${TARSIVO_DOC_DIR}")
  install(FILES "${CMAKE_SOURCE_DIR}/cmake/package/lintian-overrides"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME tarsivo-install)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tarsivo-install)
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_CONTACT "Tarsivo installer team <installer@tarsivo.invalid>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarsivo DOS installer on a Linux host, with BOOTMEND and a demo machine")
  # The extended description: lines of at most 80 characters.
  set(CPACK_PACKAGE_DESCRIPTION
      "tarsivo-install is the full-screen text-mode installer that puts the DOS
edition of the Tarsivo client onto a hard drive from a set of floppy install
disks, on a Linux host that plays the DOS machine: DOS drives are host
folders, the 80x25 screen is drawn in the terminal and the programs it starts
are real processes.
.
The package holds the installer (tarsivo-install), its companion BOOTMEND
(tarsivo-bootmend), the disk builder tarsivo-mkdisks, which writes the
install disks of a product from its files and a layout, the self-extracting
archive program of the disks, stand-ins for the DOS programs SETVER and the
product kernel, and a demo machine with three install disks (tarsivo-demo).")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY tarsivo)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endfunction()
