# The simulation in the win32 tree, for linkcheck.exe's --play, --image,
# --render and --timeline: the product's modules built a second time on simwin
# (built for Windows in simwin/, with PELAVO_SIMWIN), as the host build has
# them. The product itself (pelavo.exe) never links these.

# A product module on simwin: its sources again, linked to the given modules.
function(pelavo_on_simwin module)
  get_target_property(sources ${module} SOURCES)
  get_target_property(folder ${module} SOURCE_DIR)
  set(files)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
    list(APPEND files ${source})
  endforeach()
  add_library(${module}_sim STATIC ${files})
  pelavo_product(${module}_sim)
  get_target_property(definitions ${module} COMPILE_DEFINITIONS)
  if(definitions)
    target_compile_definitions(${module}_sim PRIVATE ${definitions})
  endif()
  target_link_libraries(${module}_sim PUBLIC ${ARGN} simwin)
endfunction()

pelavo_on_simwin(registry)
pelavo_on_simwin(cdaudio registry_sim)
pelavo_on_simwin(linkfile)
pelavo_on_simwin(player linkfile_sim cdaudio_sim registry_sim)
pelavo_on_simwin(app player_sim cdaudio_sim registry_sim)
add_library(simrun STATIC ${PROJECT_SOURCE_DIR}/tools/simrun/program.cpp)
pelavo_tooling(simrun)
target_link_libraries(simrun PUBLIC app_sim)
