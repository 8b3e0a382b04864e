# Makes the man page of one program with help2man; run at build time by the man-pages target:
#   cmake -DPROGRAM=<executable> -DPAGE=<page.1> -DSUMMARY=<NAME line> -DVERSION=<version>
#         -DHELP2MAN=<help2man> -DSCRATCH=<folder> -P help2man_page.cmake
# Writes <page without .1>.made in every case, so that the step runs again only when the
# program changes. Never fails: a program without --help gets no page, a help2man failure warns.
get_filename_component(name ${PROGRAM} NAME)
get_filename_component(folder ${PAGE} DIRECTORY)
string(REGEX REPLACE "\\.1$" ".made" made ${PAGE})
file(MAKE_DIRECTORY ${folder} ${SCRATCH})
file(REMOVE ${PAGE} ${made})

# The program runs without a display, so that a window program which does not know --help ends
# at once instead of opening a window, and on a drive root of its own, so that nothing it does
# reaches the user's files. The time limit is for a program that waits all the same.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})
set(ENV{KVNET_DRIVES} ${SCRATCH})
set(ENV{ASAN_OPTIONS} detect_leaks=0)

# Answers `option` with exit status 0 and some text: sets <prefix>_ANSWERS, and
# <prefix>_ON_STDERR when that text came on stderr alone.
function(probe option prefix)
  execute_process(COMMAND ${PROGRAM} ${option} TIMEOUT 30
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(answers FALSE)
  set(on_stderr FALSE)
  if(status STREQUAL "0" AND NOT (out STREQUAL "" AND err STREQUAL ""))
    set(answers TRUE)
    if(out STREQUAL "")
      set(on_stderr TRUE)
    endif()
  endif()
  set(${prefix}_ANSWERS ${answers} PARENT_SCOPE)
  set(${prefix}_ON_STDERR ${on_stderr} PARENT_SCOPE)
endfunction()

probe(--help help)
if(NOT help_ANSWERS)
  message(STATUS "${name} does not answer --help: no man page")
  file(WRITE ${made} "")
  return()
endif()
probe(--version version)

set(arguments --no-info --name=${SUMMARY})
if(help_ON_STDERR OR version_ON_STDERR)
  list(APPEND arguments --no-discard-stderr)
endif()
if(NOT version_ANSWERS)
  # Until the program answers --version, the page carries the project's version.
  list(APPEND arguments --version-string=${VERSION})
endif()
execute_process(COMMAND ${HELP2MAN} ${arguments} --output=${PAGE}.new ${PROGRAM}
                TIMEOUT 120 RESULT_VARIABLE status ERROR_VARIABLE err)
if(status STREQUAL "0")
  file(RENAME ${PAGE}.new ${PAGE})
else()
  file(REMOVE ${PAGE}.new)
  message(WARNING "help2man failed for ${name} (${status}): ${err}")
endif()
file(WRITE ${made} "")
