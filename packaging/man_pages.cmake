# A man page per program, made by help2man from the program's --help and --version when the
# program is built. The pages are a target of their own (man-pages, part of ALL), and a help2man
# that fails only warns, so the programs always build. Installing takes the pages that were
# made.
find_program(HELP2MAN_PROGRAM help2man)
if(NOT HELP2MAN_PROGRAM)
  message(STATUS "help2man not found: the programs are installed without man pages")
  return()
endif()

# The NAME line of each page.
set(summary_gkm72 "polls a GKM724 coordinator, shows its gas meters live and records them")
set(summary_gkm724-sim "a GKM724 coordinator with simulated VIR721 gas meters on a serial line")
set(summary_kvnet-relay "TCP relay server (TLS, allowed networks, read-only, client limits) for the instruments on one KVNet20 serial line")
set(summary_kvnet-service "the KVNet20 service dialogs for a technician")
set(summary_modem-sim "a Hayes-style telephone modem on a serial line, for tests")
set(summary_gkm72-plot "plots the data files that gkm72 records, in a window or as PNG or SVG")
set(summary_gkm72-exposure "reports exposure (8-h TWA, 15-minute STEL, peak, coverage) in the data files that gkm72 records")

set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(made)
foreach(program IN LISTS GKM72_PROGRAMS)
  add_custom_command(OUTPUT ${man_dir}/${program}.made
    BYPRODUCTS ${man_dir}/${program}.1
    COMMAND ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:${program}>
            -DPAGE=${man_dir}/${program}.1
            -DSUMMARY=${summary_${program}}
            -DHELP2MAN=${HELP2MAN_PROGRAM}
            -DSCRATCH=${man_dir}/scratch
            -P ${CMAKE_CURRENT_SOURCE_DIR}/help2man_page.cmake
    DEPENDS ${program} ${CMAKE_CURRENT_SOURCE_DIR}/help2man_page.cmake
    COMMENT "Man page of ${program}"
    VERBATIM)
  list(APPEND made ${man_dir}/${program}.made)
  install(FILES ${man_dir}/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT Runtime OPTIONAL)
endforeach()
add_custom_target(man-pages ALL DEPENDS ${made})
