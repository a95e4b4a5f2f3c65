# One library per source folder: every .cpp directly in the folder (sub-folders are their own units).
# A folder with no sources yet becomes an interface library, so dependants can name it already.
# Sources named *Avx2.cpp hold the AVX2 kernel bodies and alone are compiled for AVX2 with FMA;
# everything else keeps the x86-64 baseline, so it runs on any processor. Their entry points inline
# the shared bodies (flatten), which needs the optimiser: unoptimised, the shared inline functions
# would be emitted out of line there, compiled for AVX2, and the linker could keep those copies
# for the baseline callers too. So a Debug build still optimises these files.
#   tovin_add_folder_library(NAME tovin_spectral DEPENDS other_target ...)
function(tovin_add_folder_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPENDS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND sources ${ARG_EXTRA_SOURCES})
  foreach(source IN LISTS sources)
    if(source MATCHES "Avx2\\.cpp$")
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;$<$<CONFIG:Debug>:-O2>")
    endif()
  endforeach()
  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
    target_link_libraries(${ARG_NAME} PUBLIC tovin_options ${ARG_DEPENDS})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_link_libraries(${ARG_NAME} INTERFACE tovin_options ${ARG_DEPENDS})
  endif()
endfunction()

# Platform code sits in platform/<name>/ sub-folders, one per platform; a build takes those named in
# TOVIN_PLATFORM_NAMES (set by the root list for the target system). Adds each of them that has a list
# of its own, for sources and tests alike, so no platform folder has to check the system itself.
#   tovin_add_platform_folders()
function(tovin_add_platform_folders)
  foreach(name IN LISTS TOVIN_PLATFORM_NAMES)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/platform/${name}/CMakeLists.txt)
      add_subdirectory(platform/${name})
    endif()
  endforeach()
endfunction()
