# `cpack -G DEB` in the build tree: gkm72_<version>_<arch>.deb with the programs (component
# Runtime) and gkm72-dev_<version>_<arch>.deb with the libraries for other programs
# (Development). The programs' run-time dependencies are what dpkg-shlibdeps finds they link.
set(CPACK_PACKAGE_NAME gkm72)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "GKM72 developers")
set(CPACK_PACKAGE_CONTACT "GKM72 developers <gkm72@localhost>")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# A description's first line is the package's summary.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME gkm72)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION science)
string(JOIN "" CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "desktop program of a wireless gas-meter installation\n"
    "GKM72 polls a GKM724 ZigBee coordinator on a serial line or through a TCP relay, shows every "
    "VIR721 gas meter that reports to it live and records the meters' values to files. With it "
    "come a coordinator simulator, the TCP relay server, a service program and a modem simulator.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME gkm72-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
string(JOIN "" CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "GKM72's instrument libraries for other programs\n"
    "The instrument protocol library KVNet20 (with its modem driver and the GKM724 coordinator "
    "commands) and the tool library KVNarzed as static libraries, with their headers and CMake "
    "packages: find_package(KVNet20) and find_package(KVNarzed).")
# What the packages' find_dependency(Qt6 ...) needs; the static libraries have no shlibs to find.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "qt6-base-dev, qt6-tools-dev, libqt6opengl6-dev, libgl-dev, libmosquitto-dev")

include(CPack)
