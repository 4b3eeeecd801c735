# The installed package of the camera deliverables: the libraries, rtcsync
# and the headers (installed by their folders), a CMake package for
# find_package(vistune) and a pkg-config file for pkg-config vistune.
#
# libvistune names neither the ISP adjustment library nor the framework
# runtime; a host application links them. The two cache variables below say
# what the package hands it for each:
#   a target of this tree   the workstation stand-in, installed with the package
#   a library file          the camera's own library (a device build)
#   empty                   nothing: the host links the camera's library itself
# A workstation build hands on the stand-ins; a cross build, which is for
# the camera, hands on nothing unless told.
include(CMakePackageConfigHelpers)

if(CMAKE_CROSSCOMPILING)
  set(VT_DEFAULT_ISP_LIBRARY "")
  set(VT_DEFAULT_RUNTIME_LIBRARY "")
else()
  set(VT_DEFAULT_ISP_LIBRARY isp_sim)
  set(VT_DEFAULT_RUNTIME_LIBRARY technic_runtime)
endif()
set(VISTUNE_ISP_LIBRARY "${VT_DEFAULT_ISP_LIBRARY}" CACHE STRING
  "ISP adjustment library of the package: a target of this tree, a library file, or empty")
set(VISTUNE_RUNTIME_LIBRARY "${VT_DEFAULT_RUNTIME_LIBRARY}" CACHE STRING
  "Framework runtime library of the package: a target of this tree, a library file, or empty")

set(VT_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vistune)
set(VT_PC_DEVICE_LIBS "")

# Checks the choice held in the cache variable var and adds it to the
# package and to the pkg-config link line.
function(vt_package_device_library var)
  set(choice "${${var}}")
  if(choice STREQUAL "")
    return()
  endif()
  if(TARGET "${choice}")
    get_target_property(type "${choice}" TYPE)
    if(NOT type STREQUAL "SHARED_LIBRARY")
      message(FATAL_ERROR "${var}=${choice}: not a shared library of this tree")
    endif()
    install(TARGETS "${choice}" EXPORT vistuneTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
    target_link_libraries(vistune INTERFACE "$<INSTALL_INTERFACE:vistune::${choice}>")
    set(item "-l$<TARGET_FILE_BASE_NAME:${choice}>")
  elseif(IS_ABSOLUTE "${choice}" AND EXISTS "${choice}" AND NOT IS_DIRECTORY "${choice}")
    target_link_libraries(vistune INTERFACE "$<INSTALL_INTERFACE:${choice}>")
    set(item "${choice}")
  else()
    message(FATAL_ERROR "${var}=${choice}: neither a library target of this tree nor an existing "
                        "library file (give an absolute path)")
  endif()
  set(VT_PC_DEVICE_LIBS "${VT_PC_DEVICE_LIBS} ${item}" PARENT_SCOPE)
endfunction()

vt_package_device_library(VISTUNE_ISP_LIBRARY)
vt_package_device_library(VISTUNE_RUNTIME_LIBRARY)

install(EXPORT vistuneTargets NAMESPACE vistune:: DESTINATION ${VT_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vistuneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/vistuneConfig.cmake INSTALL_DESTINATION ${VT_PACKAGE_DIR})
# The same major version as the libraries' SONAMEs (libNAME.so.MAJOR).
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/vistuneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/vistuneConfig.cmake
              ${CMAKE_BINARY_DIR}/package/vistuneConfigVersion.cmake
        DESTINATION ${VT_PACKAGE_DIR})

# The pkg-config file finds the prefix from its own place, so the package
# works wherever it is installed or staged.
file(RELATIVE_PATH VT_PC_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/vistune.pc.in ${CMAKE_BINARY_DIR}/package/vistune.pc.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package/vistune.pc
  INPUT ${CMAKE_BINARY_DIR}/package/vistune.pc.in)
install(FILES ${CMAKE_BINARY_DIR}/package/vistune.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
