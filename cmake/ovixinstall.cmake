# What `cmake --install` lays out: the public headers, the shared library
# (SONAME with the major version), one static archive holding every object
# of the library, the CMake package OvixTraderApi with an imported target for
# each library, and a pkg-config file for each. `cpack` packs the same tree
# as a Debian package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(OVIXtraderapi PROPERTIES VERSION ${PROJECT_VERSION}
                      SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME OVIXtraderapi)
target_include_directories(OVIXtraderapi INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# The static library: the objects of the exported class and of every
# subsystem in one archive, so that a plain `-lOVIXtraderapi` pulls in what
# it needs; the application links OpenSSL and the thread library beside it.
add_library(OVIXtraderapi_static STATIC $<TARGET_OBJECTS:ovixapiobjects> $<TARGET_OBJECTS:ovixcore>)
set_target_properties(OVIXtraderapi_static PROPERTIES OUTPUT_NAME OVIXtraderapi EXPORT_NAME OVIXtraderapi_static)
target_include_directories(OVIXtraderapi_static INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(OVIXtraderapi_static INTERFACE Threads::Threads OpenSSL::SSL OpenSSL::Crypto)
if(WIN32)
    target_link_libraries(OVIXtraderapi_static INTERFACE ws2_32 iphlpapi)
endif()
add_library(OvixTraderApi::OVIXtraderapi ALIAS OVIXtraderapi)
add_library(OvixTraderApi::OVIXtraderapi_static ALIAS OVIXtraderapi_static)

file(GLOB OVIX_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${OVIX_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS OVIXtraderapi OVIXtraderapi_static EXPORT OvixTraderApiTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(OVIX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OvixTraderApi)
install(EXPORT OvixTraderApiTargets NAMESPACE OvixTraderApi:: DESTINATION ${OVIX_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OvixTraderApiConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/OvixTraderApiConfig.cmake
                              INSTALL_DESTINATION ${OVIX_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OvixTraderApiConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OvixTraderApiConfig.cmake
              ${PROJECT_BINARY_DIR}/OvixTraderApiConfigVersion.cmake
        DESTINATION ${OVIX_CMAKE_PACKAGE_DIR})

# The pkg-config files find the prefix from their own place, so the tree
# works wherever `cmake --install --prefix` put it.
file(RELATIVE_PATH OVIX_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
foreach(pc ovixtraderapi ovixtraderapi-static)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

set(CPACK_PACKAGE_NAME libovixtraderapi-dev)
set(CPACK_PACKAGE_VENDOR "OVIX")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OVIX trader API: the client library of the trading fronts")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "OVIX trader API developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl-dev")
include(CPack)
