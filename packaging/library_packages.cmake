# The libraries as CMake packages for other programs:
#   find_package(KVNet20)   KVNet20::KVNet20 (protocol), KVNet20::Modem (modem driver),
#                           KVNet20::GKM724 (coordinator commands)
#   find_package(KVNarzed)  KVNarzed::KVNarzed (tools, on the run-time's core alone: no Qt, no
#                           libmosquitto, no OpenSSL), KVNarzed::Panels (its functions that
#                           show a window)
# Both stand on GKM72Platform (the run-time layer: GKM72::Core, GKM72::Net, GKM72::Ui, and
# GKM72::Platform for all three), which their packages find by themselves; its panels use Qt 6
# inside, so its package finds Qt 6 for the programs that link them.
# The public headers keep the paths the code includes them by, below include/gkm72.
include(CMakePackageConfigHelpers)

set(GKM72_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/gkm72)
set(GKM72_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake)

# libplatform.a would be too common a name in a shared lib folder.
set_target_properties(platform PROPERTIES EXPORT_NAME Platform)
set_target_properties(platform_core PROPERTIES EXPORT_NAME Core OUTPUT_NAME gkm72platformcore)
set_target_properties(platform_net PROPERTIES EXPORT_NAME Net OUTPUT_NAME gkm72platformnet)
set_target_properties(platform_ui PROPERTIES EXPORT_NAME Ui OUTPUT_NAME gkm72platformui)
set_target_properties(platform_series PROPERTIES EXPORT_NAME Series OUTPUT_NAME gkm72series)
set_target_properties(kvnet20 PROPERTIES EXPORT_NAME KVNet20)
set_target_properties(kvnet20modem PROPERTIES EXPORT_NAME Modem)
set_target_properties(gkm724 PROPERTIES EXPORT_NAME GKM724)
set_target_properties(kvnarzed PROPERTIES EXPORT_NAME KVNarzed)
set_target_properties(kvnarzed_panels PROPERTIES EXPORT_NAME Panels)

# gkm72_library_package(<package> NAMESPACE <ns> TARGETS <targets>... HEADERS <headers>...)
# Installs the targets, their public headers (paths from the top of the tree) and the package:
# <package>Config.cmake from config/<package>Config.cmake.in, its version file and its targets.
function(gkm72_library_package package)
  cmake_parse_arguments(ARG "" "NAMESPACE" "TARGETS;HEADERS" ${ARGN})
  install(TARGETS ${ARG_TARGETS} EXPORT ${package}Targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
          INCLUDES DESTINATION ${GKM72_INSTALL_INCLUDEDIR})
  foreach(header IN LISTS ARG_HEADERS)
    get_filename_component(header_folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header}
            DESTINATION ${GKM72_INSTALL_INCLUDEDIR}/${header_folder} COMPONENT Development)
  endforeach()
  set(destination ${GKM72_INSTALL_CMAKEDIR}/${package})
  install(EXPORT ${package}Targets NAMESPACE ${ARG_NAMESPACE}
          DESTINATION ${destination} COMPONENT Development)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/cmake/${package})
  configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/config/${package}Config.cmake.in
    ${generated}/${package}Config.cmake INSTALL_DESTINATION ${destination})
  write_basic_package_version_file(${generated}/${package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${generated}/${package}Config.cmake ${generated}/${package}ConfigVersion.cmake
          DESTINATION ${destination} COMPONENT Development)
endfunction()

# platform/platform.h includes the headers of each concern beside it; the test seams are a header
# of their own, for the tests of programs built on the libraries.
gkm72_library_package(GKM72Platform NAMESPACE GKM72::
  TARGETS platform platform_core platform_net platform_ui platform_series
  HEADERS platform/platform.h platform/analysis.h platform/clock.h platform/files.h
          platform/host.h platform/mqtt.h platform/serial.h platform/tcp.h platform/text.h
          platform/ui.h platform/unique_file.h
          platform/test_seams.h)
gkm72_library_package(KVNarzed NAMESPACE KVNarzed::
  TARGETS kvnarzed kvnarzed_panels
  HEADERS narzed/KVNarzed.h)
gkm72_library_package(KVNet20 NAMESPACE KVNet20::
  TARGETS kvnet20 kvnet20modem gkm724
  HEADERS NET20/KVNet20.h NET20/wire.h NET20/modem/KVNet20Modem.h coordinator/GKM724.h)
