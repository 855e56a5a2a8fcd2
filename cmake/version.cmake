# The release version in every binary: a VERSIONINFO resource (what Explorer's
# Details tab and the drive tool's install show), and for the tools a header
# with the same text for --version. The one version is the project's.
set(PELAVO_VERSION_DIR ${PROJECT_BINARY_DIR}/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PELAVO_VERSION_DIR}/pelavo_version.h @ONLY)

# pelavo_version(target "what it is") adds the version to the target: the
# header on every build, the resource on Windows.
function(pelavo_version target description)
  target_include_directories(${target} PRIVATE ${PELAVO_VERSION_DIR})
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(PELAVO_FILE_TYPE VFT_APP)
  else()
    set(PELAVO_FILE_TYPE VFT_DLL)
  endif()
  get_target_property(prefix ${target} PREFIX)
  get_target_property(suffix ${target} SUFFIX)
  if(NOT prefix)
    set(prefix "")
  endif()
  if(NOT suffix)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(PELAVO_FILE_NAME ${prefix}${target}${suffix})
  set(PELAVO_FILE_DESCRIPTION "${description}")
  set(rc ${PELAVO_VERSION_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
