# Unity builds: a target's .cpp files are compiled a few at a time, each group as one translation
# unit, so the Qt, QML and GoogleTest headers are parsed once per group instead of once per file.
#
#   tarvel_unity_build(<target>)
#
# A file's group is its folder plus a bucket picked by a hash of its name, out of the fewest power
# of two buckets per folder that hold at most TARVEL_UNITY_GROUP_SIZE files each on average. So a
# new file joins one group and leaves every other file where it was; when a folder grows past a
# power of two its buckets split in halves, so files that never shared a unit never come to share
# one. A file with a file-wide `using namespace` other than TarvelKit's, std's or a test helper's
# (TARVEL_UNITY_SHARED_NAMESPACES) is compiled alone (this function finds them); other files that cannot share a unit say so with the source property SKIP_UNITY_BUILD_INCLUSION,
# and files with their own COMPILE_DEFINITIONS or COMPILE_OPTIONS are compiled alone by CMake.
#
# -DTARVEL_UNITY_BUILD=OFF builds every file on its own (the check that each file includes what it
# uses); -DTARVEL_UNITY_GROUP_SIZE=1000 puts a whole folder in one unit (every possible clash at once).

option(TARVEL_UNITY_BUILD "Compile a target's files a few at a time as one unit (faster cold builds)" ON)
# Generated C++ (moc's, the QML compiler's, the QML type registrations) is compiled without debug
# information in RelWithDebInfo builds: nobody steps through it, and the information costs a sixth to
# a third of those files' compile time. Backtraces still name its functions (the symbol table).
set(TARVEL_GENERATED_CODE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-g0>)
set(TARVEL_UNITY_GROUP_SIZE 8 CACHE STRING "About how many files one unity unit holds")
# Namespaces a file may bring in with a file-wide `using namespace` and still share a unit: the kit's,
# std's, and the tests' helpers (UiProbes, studiotest and the other <folder>test helpers of one
# folder's tests), whose names are made to be seen by every test of their folder. A namespace of the
# app (MarketLists, FigurePlan, …), or a helper's that names an app type again (StageTest's World),
# still keeps its file alone.
set(TARVEL_UNITY_SHARED_NAMESPACES
  "TarvelKit|std(::[a-z_]+)*|UiProbes|[a-z]+test")

# Puts `paths` (files of one folder) into the groups "<prefix>_<bucket>".
function(_tarvel_unity_groups prefix source_dir)
  set(paths ${ARGN})
  list(LENGTH paths count)
  set(size ${TARVEL_UNITY_GROUP_SIZE})
  set(buckets 1)
  math(EXPR limit "${buckets} * ${size}")
  while(count GREATER limit)
    math(EXPR buckets "${buckets} * 2")
    math(EXPR limit "${buckets} * ${size}")
  endwhile()
  foreach(path IN LISTS paths)
    get_filename_component(name "${path}" NAME)
    string(MD5 hash "${name}")
    string(SUBSTRING "${hash}" 0 6 hash)
    math(EXPR bucket "0x${hash} % ${buckets}")
    set_property(SOURCE "${path}" DIRECTORY "${source_dir}" PROPERTY UNITY_GROUP "${prefix}_${bucket}")
  endforeach()
endfunction()

function(tarvel_unity_build target)
  if(NOT TARVEL_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  # Files by folder.
  set(folders "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    if(NOT path MATCHES "^${PROJECT_SOURCE_DIR}/")
      continue() # generated
    endif()
    # A file-wide `using namespace` reaches every file after it in its unit, and the headers they
    # include: such a file is a unit of its own, unless the namespace is one every file may see.
    file(STRINGS "${path}" directives REGEX "^using namespace ")
    list(FILTER directives EXCLUDE REGEX "^using namespace (${TARVEL_UNITY_SHARED_NAMESPACES}) *;")
    if(directives)
      set_property(SOURCE "${path}" DIRECTORY "${source_dir}" PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    get_filename_component(folder "${path}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED files_${key})
      list(APPEND folders ${key})
      set(folder_${key} "${folder}")
    endif()
    list(APPEND files_${key} "${path}")
  endforeach()
  foreach(key IN LISTS folders)
    file(RELATIVE_PATH folder_name "${PROJECT_SOURCE_DIR}" "${folder_${key}}")
    string(MAKE_C_IDENTIFIER "${folder_name}" folder_name)
    _tarvel_unity_groups(${folder_name} "${source_dir}" ${files_${key}})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# The QML compiler writes one C++ file per QML file of a module (under .rcc/qmlcache/<target>_<folder>/),
# and each includes the QML engine's private header, which costs more to parse than most files' own
# code: grouped like our own files, a folder's QML compiles in about a sixth of the time. Call after
# qt_add_qml_module, on a target that tarvel_unity_build already set up.
# Those units and the module's type registrations take TARVEL_GENERATED_CODE_OPTIONS.
function(tarvel_unity_build_qml_cache target)
  if(NOT TARVEL_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folders "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "/\\.rcc/qmlcache/${target}_([^/]+)/[^/]+_(qml|js|mjs)\\.cpp$")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" key)
    if(NOT key IN_LIST folders)
      list(APPEND folders ${key})
    endif()
    list(APPEND files_${key} "${source}")
  endforeach()
  foreach(key IN LISTS folders)
    _tarvel_unity_groups(qmlcache_${key} "${source_dir}" ${files_${key}})
  endforeach()
  # A unity unit takes the options of the source of its own path (CMake makes it by that path).
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(generated "")
  foreach(key IN LISTS folders)
    foreach(source IN LISTS files_${key})
      get_property(group SOURCE "${source}" DIRECTORY "${source_dir}" PROPERTY UNITY_GROUP)
      list(APPEND generated "${binary_dir}/CMakeFiles/${target}.dir/Unity/unity_${group}_cxx.cxx")
    endforeach()
  endforeach()
  list(FILTER sources INCLUDE REGEX "_qmltyperegistrations\\.cpp$")
  list(APPEND generated ${sources})
  list(REMOVE_DUPLICATES generated)
  set_property(SOURCE ${generated} DIRECTORY "${source_dir}" APPEND PROPERTY COMPILE_OPTIONS
    ${TARVEL_GENERATED_CODE_OPTIONS})
endfunction()
