# AUTOMOC runs moc with the compiler's own include folders on its include path (CMake adds them for
# Qt 5 and later), so moc's preprocessor reads the whole C++ standard library behind every Qt header
# it follows: about two thirds of its time, for each of the app's two hundred headers. moc needs only
# our headers and Qt's to find what it generates code for; without those folders its output is the
# same byte for byte. So every target's AUTOMOC runs moc through a small wrapper that drops them.
# The moc code itself is compiled with TARVEL_GENERATED_CODE_OPTIONS.
#
#   tarvel_lean_moc()   (at the end of the top-level CMakeLists.txt, after every target is defined)

function(_tarvel_lean_moc_targets dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(moc ${target} AUTOMOC_EXECUTABLE)
    if(automoc AND NOT moc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${TARVEL_LEAN_MOC}")
    endif()
    if(automoc)
      # The moc code AUTOMOC compiles in one file (cmake/TarvelUnity.cmake: generated code).
      get_target_property(binary_dir ${target} BINARY_DIR)
      set_property(SOURCE "${binary_dir}/${target}_autogen/mocs_compilation.cpp" DIRECTORY "${dir}"
        APPEND PROPERTY COMPILE_OPTIONS ${TARVEL_GENERATED_CODE_OPTIONS})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _tarvel_lean_moc_targets("${subdir}")
  endforeach()
endfunction()

function(tarvel_lean_moc)
  get_target_property(real_moc Qt6::moc LOCATION)
  if(NOT real_moc OR NOT CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    return() # moc as CMake finds it, with every folder
  endif()
  set(patterns "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND patterns "'-I${dir}'|")
  endforeach()
  string(REGEX REPLACE "\\|$" "" TARVEL_MOC_DROPPED "${patterns}")
  set(TARVEL_REAL_MOC "${real_moc}")
  set(TARVEL_LEAN_MOC "${CMAKE_BINARY_DIR}/tarvel-moc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/tarvel-moc.in" "${TARVEL_LEAN_MOC}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    @ONLY)
  _tarvel_lean_moc_targets("${PROJECT_SOURCE_DIR}")
endfunction()
