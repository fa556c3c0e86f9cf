# Qt makes object libraries beside a target for its resources, its QML cache loader and its plugin's
# start (qt_add_resources, qt_add_qml_module). They take the target's include folders through
# $<TARGET_PROPERTY:<target>,INCLUDE_DIRECTORIES>, which drops the system mark of the folders of
# imported libraries: Qt's, QCoro's and glib's headers come in with -I there, and a warning of theirs
# would count as one of ours (an error with TARVEL_WERROR). This marks every include folder of those
# libraries outside this source and build tree as a system folder again.
#
#   tarvel_system_headers()   (at the end of the top-level CMakeLists.txt, after every target is defined)

function(_tarvel_system_headers_targets dir pattern)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(propagated ${target} _is_qt_propagated_object_library)
    get_target_property(includes ${target} INCLUDE_DIRECTORIES)
    if(NOT propagated OR NOT includes)
      continue()
    endif()
    foreach(include IN LISTS includes)
      target_include_directories(${target} SYSTEM PRIVATE "$<FILTER:${include},EXCLUDE,${pattern}>")
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _tarvel_system_headers_targets("${subdir}" "${pattern}")
  endforeach()
endfunction()

function(tarvel_system_headers)
  set(ours "")
  foreach(folder IN ITEMS "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
    string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" folder "${folder}")
    list(APPEND ours "${folder}")
  endforeach()
  list(JOIN ours "|" ours)
  _tarvel_system_headers_targets("${PROJECT_SOURCE_DIR}" "^(${ours})(/|$)")
endfunction()
