# Makes the man page of one program with help2man; run at build time by the man-pages target:
#   cmake -DPROGRAM=<executable> -DPAGE=<page.1> -DSUMMARY=<NAME line> -DHELP2MAN=<help2man>
#         -DSCRATCH=<folder> -P help2man_page.cmake
# Writes <page without .1>.made in every case, so that the step runs again only when the
# program changes. Never fails: a help2man failure only warns, so the programs always build.
get_filename_component(name ${PROGRAM} NAME)
get_filename_component(folder ${PAGE} DIRECTORY)
string(REGEX REPLACE "\\.1$" ".made" made ${PAGE})
file(MAKE_DIRECTORY ${folder} ${SCRATCH})
file(REMOVE ${PAGE} ${made})

# --help and --version need no display; without one a program that opened a window all the same
# would end at once instead of waiting. A drive root of its own keeps it off the user's files.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})
set(ENV{KVNET_DRIVES} ${SCRATCH})
set(ENV{ASAN_OPTIONS} detect_leaks=0)

execute_process(COMMAND ${HELP2MAN} --no-info --name=${SUMMARY} --output=${PAGE}.new ${PROGRAM}
                TIMEOUT 120 RESULT_VARIABLE status ERROR_VARIABLE err)
if(status STREQUAL "0")
  file(RENAME ${PAGE}.new ${PAGE})
else()
  file(REMOVE ${PAGE}.new)
  message(WARNING "help2man failed for ${name} (${status}): ${err}")
endif()
file(WRITE ${made} "")
