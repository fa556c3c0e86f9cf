# The app's areas and their floors.
#
# Each folder of TarvelPet/ is an area, and each area's view/ folder (its page models and QML pages)
# an area of its own: one static library each (TarvelPet_<area>, TarvelPet_<area>_view) with its own
# QML module where it has QML types or files. An area sees another's headers only by linking it:
# its own folder is on its own include path, and a linked area's headers are reached as
# "<folder>/<File>.h" through a folder that holds that area alone, so including a header of an
# area that is not linked does not compile. Its QML files likewise import only its own module and
# those of the areas it links (tarvel_check_qml_imports); the shell's import them all.
#
# The floors are listed low to high (docs/floors.md says what lives on each). An area may link only
# areas of lower floors; tarvel_area() stops the configuration when one links an area of its own
# floor or a higher one.
#
#   tarvel_area(<area> [VIEW] [URI <uri>] [LINKS <area>...] [LIBS <target>...] [EXCLUDE <file>...]
#               [IMPORTS_ALL])
#
# <area> is the folder's name (for VIEW, the area whose view/ folder it is). LINKS are other areas
# (by name, "market_view" for a view), LIBS anything else (Qt, system libraries). EXCLUDE leaves
# files of the folder (relative to it) to a library of their own. IMPORTS_ALL makes the module
# import every area module defined before it.

set(TARVEL_FLOORS
  "network pictures"
  "mediamodule platform"
  "base"
  "ui"
  "world"
  "life"
  "compose_foundation"
  "cloud"
  "generation"
  "backup services"
  "toollab"
  "stage"
  "pets"
  "papers"
  "studio"
  "social"
  "market"
  "account"
  # The pages, on floors of their own: a page places pieces only of the pages below it.
  "settings ledgepage backup_view cloud_view life_view services_view social_view stage_view world_view"
  "generation_view market_view"
  "account_view"
  "studio_view"
  "papers_view toollab_view"
  "pets_view"
  "shell")

set(_tarvel_floor 0)
foreach(floor IN LISTS TARVEL_FLOORS)
  string(REPLACE " " ";" floor_areas "${floor}")
  foreach(area IN LISTS floor_areas)
    set(TARVEL_FLOOR_OF_${area} ${_tarvel_floor})
  endforeach()
  math(EXPR _tarvel_floor "${_tarvel_floor} + 1")
endforeach()

# The floor check: <area> may link <links> only if each is on a lower floor.
function(tarvel_check_floor area)
  if(NOT DEFINED TARVEL_FLOOR_OF_${area})
    message(FATAL_ERROR "Area ${area} is on no floor: add it to TARVEL_FLOORS (cmake/TarvelAreas.cmake).")
  endif()
  foreach(link IN LISTS ARGN)
    if(NOT DEFINED TARVEL_FLOOR_OF_${link})
      message(FATAL_ERROR "Area ${area} links ${link}, which is on no floor.")
    endif()
    if(NOT TARVEL_FLOOR_OF_${link} LESS TARVEL_FLOOR_OF_${area})
      message(FATAL_ERROR "Area ${area} links ${link}, which is on its own floor or a higher one: "
        "an area may use only lower floors (docs/floors.md). Move the code it needs down, or give "
        "${area} a hook the composition (shell/compose/) fills.")
    endif()
  endforeach()
endfunction()

# The area whose QML module <uri> is, in <out> (empty for a name no area's module has the form of):
# "TarvelPet" is the shell's, "TarvelPet.<Area>" the area <area>'s and "TarvelPet.<Area>.View" the
# area <area>_view's, the area's name being its folder's, in lower case.
function(tarvel_area_of_uri uri out)
  set(owner "")
  if(uri STREQUAL "TarvelPet")
    set(owner shell)
  elseif(uri MATCHES "^TarvelPet\\.([A-Za-z0-9]+)\\.View$")
    string(TOLOWER "${CMAKE_MATCH_1}_view" owner)
  elseif(uri MATCHES "^TarvelPet\\.([A-Za-z0-9]+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" owner)
  endif()
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()

# The QML walls: a QML file of <area> (module <uri>) may import, of the app's modules, only its own
# and <allowed>, those of the areas <area> links (<links>, each defined before it). QML resolves its
# imports when a file loads, and every program that links the shell has every module, so an import
# of a page the area does not link would work in the app and go unnoticed; this stops the
# configuration instead. Lines are read as written: an `import TarvelPet…` at the start of a line,
# its module the word after it. The check runs with each configuration (CI's always); an import
# added since is seen at the next.
function(tarvel_check_qml_imports area uri)
  cmake_parse_arguments(ARG "" "" "FILES;ALLOWED;LINKS" ${ARGN})
  foreach(file IN LISTS ARG_FILES)
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${file} import_lines
      REGEX "^[ \t]*import[ \t]+TarvelPet([ \t.;]|$)")
    foreach(line IN LISTS import_lines)
      string(REGEX MATCH "import[ \t]+([A-Za-z0-9_.]+)" import_match "${line}")
      set(imported ${CMAKE_MATCH_1})
      if(imported STREQUAL uri OR imported IN_LIST ARG_ALLOWED)
        continue()
      endif()
      tarvel_area_of_uri(${imported} owner)
      if(owner AND owner IN_LIST ARG_LINKS)
        string(CONCAT remedy "${area} links ${owner}, but ${owner} is defined after it in "
          "TarvelPet/CMakeLists.txt: define the areas floor by floor.")
      elseif(owner AND DEFINED TARVEL_FLOOR_OF_${owner} AND TARVEL_FLOOR_OF_${owner} LESS TARVEL_FLOOR_OF_${area})
        string(CONCAT remedy "${area} does not link ${owner}, which is on a lower floor: if ${area} is to "
          "use it, add ${owner} to its LINKS in TarvelPet/CMakeLists.txt.")
      elseif(owner AND DEFINED TARVEL_FLOOR_OF_${owner})
        string(CONCAT remedy "${area} does not link ${owner}, and cannot: ${owner} is on its floor or a "
          "higher one. Move the pieces the file uses from ${imported} down to the lowest floor whose "
          "imports they need (ui/, or their area's own folder), or give the page a hook the "
          "composition fills.")
      else()
        set(remedy "No area has that module.")
      endif()
      message(FATAL_ERROR "TarvelPet/${file} imports ${imported}: of the app's modules, a QML file "
        "imports only its own area's (${uri}) and those of the areas its library links "
        "(docs/floors.md). ${remedy}")
    endforeach()
  endforeach()
endfunction()

function(tarvel_area area)
  cmake_parse_arguments(ARG "VIEW;IMPORTS_ALL" "URI" "LINKS;LIBS;EXCLUDE" ${ARGN})
  if(ARG_VIEW)
    set(name ${area}_view)
    set(folder ${area}/view)
  else()
    set(name ${area})
    set(folder ${area})
  endif()
  tarvel_check_floor(${name} ${ARG_LINKS})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  set(target TarvelPet_${name})

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB_RECURSE qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${dir}/*.qml)
  file(GLOB data RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${dir}/*.json)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  if(NOT ARG_VIEW)
    list(FILTER sources EXCLUDE REGEX "^${dir}/view/")
    list(FILTER qml EXCLUDE REGEX "^${folder}/view/")
  endif()

  qt_add_library(${target} STATIC)
  target_sources(${target} PRIVATE ${sources})
  set_target_properties(${target} PROPERTIES TARVEL_AREA ${name})

  # Its own folder (Qt's QML type registrar includes the module's headers by file name alone,
  # QTBUG-93443); other areas reach its headers as "<folder>/<File>.h" through a folder of links
  # that holds this area only.
  target_include_directories(${target} PRIVATE ${dir})
  set(front ${CMAKE_BINARY_DIR}/areas/${name})
  get_filename_component(link_parent ${front}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  if(NOT IS_SYMLINK ${front}/${folder})
    file(CREATE_LINK ${dir} ${front}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${front})

  set(links)
  foreach(link IN LISTS ARG_LINKS)
    list(APPEND links TarvelPet_${link})
  endforeach()
  target_link_libraries(${target} PUBLIC ${links} TarvelPetThirdParty ${ARG_LIBS})
  tarvel_unity_build(${target})
  # GCC 12 gives a coroutine's frame the linkage of its function and checks its members as a class's,
  # and takes the .cpp files of a unity unit for headers: each coroutine there that keeps a lambda, a
  # local type or a type of its file's anonymous namespace across a co_await is reported
  # (-Wsubobject-linkage). Each file built alone (-DTARVEL_UNITY_BUILD=OFF) is checked in full.
  if(TARVEL_UNITY_BUILD)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()

  # Its QML module: the QML files of the folder, and the C++ types it declares to QML.
  set(has_types OFF)
  foreach(header IN LISTS sources)
    if(header MATCHES "\\.h$")
      file(STRINGS ${header} declared REGEX "QML_(ELEMENT|NAMED_ELEMENT|SINGLETON|ANONYMOUS|UNCREATABLE|ATTACHED)" LIMIT_COUNT 1)
      if(declared)
        set(has_types ON)
        break()
      endif()
    endif()
  endforeach()
  if(qml OR has_types)
    if(NOT ARG_URI)
      message(FATAL_ERROR "Area ${name} declares QML types: give it a URI.")
    endif()
    foreach(file IN LISTS qml)
      get_filename_component(alias ${file} NAME)
      set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${alias})
    endforeach()
    set(imports)
    foreach(link IN LISTS ARG_LINKS)
      get_property(link_uri GLOBAL PROPERTY TARVEL_URI_OF_${link})
      if(link_uri)
        list(APPEND imports ${link_uri})
      endif()
    endforeach()
    # The shell's module ("TarvelPet") brings every area's module with it: `import TarvelPet`
    # is the whole app, and its files import any module. Every other area's files import only
    # the modules of the areas it links.
    set(module_imports)
    if(ARG_IMPORTS_ALL)
      get_property(module_imports GLOBAL PROPERTY TARVEL_URIS)
    else()
      tarvel_check_qml_imports(${name} ${ARG_URI} FILES ${qml} ALLOWED ${imports} LINKS ${ARG_LINKS})
    endif()
    qt_add_qml_module(${target}
      URI ${ARG_URI}
      VERSION 1.0
      RESOURCE_PREFIX /qt/qml
      QML_FILES ${qml}
      # The module's types derive from and use Qt Quick's, and those of the areas it links.
      DEPENDENCIES QtQuick ${imports}
      IMPORTS ${module_imports}
    )
    # Qt puts the folder that defines the module on its include path (for the type registrations,
    # QTBUG-93443): that folder is TarvelPet/, which holds every area, so it is taken off again (the
    # registrations find the area's headers in its own folder).
    get_target_property(include_dirs ${target} INCLUDE_DIRECTORIES)
    list(REMOVE_ITEM include_dirs ${CMAKE_CURRENT_SOURCE_DIR})
    set_target_properties(${target} PROPERTIES INCLUDE_DIRECTORIES "${include_dirs}")
    # It also puts Qt's private QML and Core headers there as plain folders (-I): they are system
    # headers like the rest of Qt's.
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::QmlPrivate,INTERFACE_INCLUDE_DIRECTORIES>)
    tarvel_unity_build_qml_cache(${target})
    set_property(GLOBAL PROPERTY TARVEL_URI_OF_${name} ${ARG_URI})
    set_property(GLOBAL APPEND PROPERTY TARVEL_URIS ${ARG_URI})
    # A program that links the area gets its QML module: the plugin, and a unit that imports it
    # (as an object file, so the linker keeps it).
    string(REPLACE "." "_" plugin_class "${ARG_URI}")
    set(import_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_import.cpp)
    file(CONFIGURE OUTPUT ${import_source} CONTENT
      "// Generated: brings the static QML module ${ARG_URI} into every program that links ${target}.\n#include <QtQml/qqmlextensionplugin.h>\nQ_IMPORT_QML_PLUGIN(${plugin_class}Plugin)\n")
    add_library(${target}_import OBJECT ${import_source})
    target_link_libraries(${target}_import PRIVATE Qt6::Qml)
    target_link_libraries(${target} INTERFACE ${target}plugin $<TARGET_OBJECTS:${target}_import>)
  endif()

  if(data)
    qt_add_resources(${target} "${target}_data" PREFIX "/tarvel" FILES ${data})
  endif()
endfunction()

# The makers of the lowest floors (platform to life, shell/compose/ComposeFoundation.cpp) as a library
# of their own, which the shell links and which programs using only those floors (the world's and
# the pictures' tests) link without the rest of the app.
function(tarvel_compose_foundation)
  tarvel_check_floor(compose_foundation ${ARGN})
  set(target TarvelPet_compose_foundation)
  add_library(${target} STATIC ${CMAKE_CURRENT_SOURCE_DIR}/shell/compose/ComposeFoundation.cpp)
  set(front ${CMAKE_BINARY_DIR}/areas/compose_foundation)
  file(MAKE_DIRECTORY ${front}/shell)
  if(NOT IS_SYMLINK ${front}/shell/compose)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/shell/compose ${front}/shell/compose SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${front})
  set(links)
  foreach(link IN LISTS ARGN)
    list(APPEND links TarvelPet_${link})
  endforeach()
  target_link_libraries(${target} PUBLIC ${links} TarvelPetThirdParty)
endfunction()

# The desktop widget's walls, checked once every target is defined: the widget program
# (TarvelPetWidget/) and the room it shares with the app (TarvelRoom/) link none of the app's
# areas and reach none of its headers, and no library of the app compiles a file of the widget's
# or reaches its headers. What both draw lives in TarvelRoom, which each links.
function(tarvel_check_room_walls)
  set(app ${PROJECT_SOURCE_DIR}/TarvelPet)
  set(widget ${PROJECT_SOURCE_DIR}/TarvelPetWidget)
  # <target>'s include folders and sources (absolute, generator expressions left out) in <out>.
  function(_tarvel_room_paths target property out)
    get_target_property(values ${target} ${property})
    get_target_property(base ${target} SOURCE_DIR)
    set(paths)
    foreach(value IN LISTS values)
      if(value MATCHES "^\\$<" OR NOT value)
        continue()
      endif()
      get_filename_component(path ${value} ABSOLUTE BASE_DIR ${base})
      list(APPEND paths ${path})
    endforeach()
    set(${out} ${paths} PARENT_SCOPE)
  endfunction()

  get_property(widget_targets DIRECTORY ${widget} PROPERTY BUILDSYSTEM_TARGETS)
  set(room_targets)
  if(TARGET TarvelRoom)
    set(room_targets TarvelRoom)
  endif()
  foreach(target IN LISTS widget_targets room_targets)
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(link MATCHES "^TarvelPet_|^TarvelPetThirdParty$|^TarvelKit$")
        message(FATAL_ERROR "${target} links ${link}: the desktop widget links nothing of the app. "
          "Move what both need to TarvelRoom/ (docs/floors.md).")
      endif()
    endforeach()
    _tarvel_room_paths(${target} INCLUDE_DIRECTORIES includes)
    foreach(path IN LISTS includes)
      if(path STREQUAL app OR path MATCHES "^${app}/")
        message(FATAL_ERROR "${target} reaches the app's headers through ${path}: the desktop widget "
          "includes nothing of the app. Move what both need to TarvelRoom/ (docs/floors.md).")
      endif()
    endforeach()
  endforeach()

  get_property(app_targets DIRECTORY ${app} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS app_targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    _tarvel_room_paths(${target} SOURCES sources)
    _tarvel_room_paths(${target} INCLUDE_DIRECTORIES includes)
    foreach(path IN LISTS sources includes)
      if(path STREQUAL widget OR path MATCHES "^${widget}/")
        message(FATAL_ERROR "${target} uses the desktop widget's ${path}: the app compiles and "
          "includes nothing of the widget program. Move what both need to TarvelRoom/ (docs/floors.md).")
      endif()
    endforeach()
  endforeach()
endfunction()
