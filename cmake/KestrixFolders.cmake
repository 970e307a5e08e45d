# kx_add_folders(dir ...): adds each folder of the build, in order. A listed folder without a
# CMakeLists.txt stops the configuration: a build that quietly leaves out a part would pass
# its tests while shipping less than it claims.
function(kx_add_folders)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt is missing")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
