# Run by `cmake --install` (and by CPack, which installs under DESTDIR with the prefix /usr):
# writes the station's systemd user unit with the installed program's path in its ExecStart.
# The policies of today: "@...@" in a quoted argument is then only text.
cmake_policy(VERSION 3.20)
file(READ "${GKM72_SERVICE_TEMPLATE}" unit)
set(bindir "${GKM72_SERVICE_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
string(REPLACE "@GKM72_SERVICE_BINDIR@" "${bindir}" unit "${unit}")
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
file(MAKE_DIRECTORY "${destination}")
file(WRITE "${destination}/gkm72.service" "${unit}")
message(STATUS "Installing: ${destination}/gkm72.service")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}/gkm72.service")
