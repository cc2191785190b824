# Keeps the layers honest: a library includes headers only from itself and the libraries it links, links
# only layers below it, and no feature links or includes another feature; a module carried inside the
# program links none of ours and includes only its own sources. Included at configure time by the root
# CMakeLists.txt (norvelin_check_layering below), and run as a test on the current sources with
#   cmake -DNORVELIN_LAYER_MAP=<build>/LayerMap.cmake -P CheckLayering.cmake
# Every header path is "<layer>/..." or "features/<feature>/..." under src/, so its first folder names
# the library that owns it.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# The library that owns an include path ("features/editor/X.h", "media/X.h"); empty when none of ours.
function(_norvelin_include_owner path out)
  set(owner "")
  if(path MATCHES "^features/([^/]+)/")
    set(key "features/${CMAKE_MATCH_1}")
  elseif(path MATCHES "^features/[^/]+$")
    set(key "features")
  elseif(path MATCHES "^([^/]+)/")
    set(key "${CMAKE_MATCH_1}")
  else()
    set(key "")
  endif()
  if(NOT key STREQUAL "" AND DEFINED NORVELIN_CHECK_OWNER_${key})
    set(owner "${NORVELIN_CHECK_OWNER_${key}}")
  endif()
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()

# Checks the map's libraries against their sources; returns the problems found, one per entry.
function(_norvelin_check_map out)
  set(problems "")
  foreach(target IN LISTS NORVELIN_CHECK_TARGETS)
    set(allowed ${target} ${NORVELIN_CHECK_${target}_LINKED})
    if(DEFINED NORVELIN_CHECK_${target}_OWN)
      # A module carried inside the program: it links none of our libraries (their singletons would
      # exist twice) and includes only its own sources.
      set(allowed "")
      foreach(linked IN LISTS NORVELIN_CHECK_${target}_LINKED)
        if(DEFINED NORVELIN_CHECK_RANK_${linked})
          list(APPEND problems "${target} is a module and links ${linked}")
        endif()
      endforeach()
    elseif(DEFINED NORVELIN_CHECK_RANK_${target})
      # Layers link downwards only.
      foreach(linked IN LISTS NORVELIN_CHECK_${target}_LINKED)
        if(DEFINED NORVELIN_CHECK_RANK_${linked}
           AND NOT NORVELIN_CHECK_RANK_${linked} LESS NORVELIN_CHECK_RANK_${target}
           AND NOT (target MATCHES "^norvelin_feature_" AND linked MATCHES "^norvelin_feature_"))
          list(APPEND problems "${target} links ${linked}, which is not below it")
        endif()
      endforeach()
    endif()
    if(target MATCHES "^norvelin_feature_")
      foreach(linked IN LISTS NORVELIN_CHECK_${target}_LINKED)
        if(linked MATCHES "^norvelin_feature_")
          list(APPEND problems "${target} links another feature, ${linked}")
        endif()
      endforeach()
    endif()
    foreach(source IN LISTS NORVELIN_CHECK_${target}_SOURCES)
      if(NOT EXISTS "${source}")
        continue()
      endif()
      file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS lines)
        if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
          continue()
        endif()
        set(included "${CMAKE_MATCH_1}")
        if(included IN_LIST NORVELIN_CHECK_${target}_OWN)
          continue()
        endif()
        _norvelin_include_owner("${included}" owner)
        if(owner STREQUAL "" OR owner IN_LIST allowed)
          continue()
        endif()
        if(target MATCHES "^norvelin_feature_" AND owner MATCHES "^norvelin_feature_")
          list(APPEND problems "${source} (${target}) includes \"${included}\" of another feature, ${owner}")
        else()
          list(APPEND problems "${source} (${target}) includes \"${included}\" of ${owner}, which it does not link")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

function(_norvelin_report problems)
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Layering broken: a library may include only itself and what it links, "
                        "and a feature never reaches another feature (shared code moves down a layer, "
                        "or the shell owns the interface):\n  ${text}")
  endif()
endfunction()

# Every norvelin_* library a target links, directly or through others.
function(_norvelin_linked_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo current)
    get_target_property(links ${current} LINK_LIBRARIES)
    get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      if(link MATCHES "^norvelin_" AND TARGET ${link} AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND todo ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Configure time: writes the map of every layer and feature library (and the application's entry),
# checks it, and adds the test that checks it again on the sources of the moment.
function(norvelin_check_layering)
  set(map "")
  set(targets "")
  # Each layer's rank is its place in NORVELIN_LAYERS; the features stand at the place of "features",
  # the library gathering them above it, and the program above all.
  set(rank 0)
  list(FIND NORVELIN_LAYERS features features_rank)
  foreach(layer IN LISTS NORVELIN_LAYERS)
    if(TARGET norvelin_${layer})
      list(APPEND targets norvelin_${layer})
      string(APPEND map "set(NORVELIN_CHECK_OWNER_${layer} norvelin_${layer})\n"
                        "set(NORVELIN_CHECK_RANK_norvelin_${layer} ${rank})\n")
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  get_property(features GLOBAL PROPERTY NORVELIN_FEATURE_TARGETS)
  foreach(feature IN LISTS features)
    string(REGEX REPLACE "^norvelin_feature_" "" name ${feature})
    list(APPEND targets ${feature})
    string(APPEND map "set(NORVELIN_CHECK_OWNER_features/${name} ${feature})\n"
                      "set(NORVELIN_CHECK_RANK_${feature} ${features_rank})\n")
  endforeach()
  if(TARGET norvelin_features)
    list(APPEND targets norvelin_features)
    math(EXPR above_features "${features_rank} + 1")
    string(APPEND map "set(NORVELIN_CHECK_OWNER_features norvelin_features)\n"
                      "set(NORVELIN_CHECK_RANK_norvelin_features ${above_features})\n")
  endif()
  if(TARGET norvelin)
    list(APPEND targets norvelin)
  endif()
  get_property(modules GLOBAL PROPERTY NORVELIN_MODULE_TARGETS)
  foreach(module IN LISTS modules)
    list(APPEND targets ${module})
    get_target_property(own ${module} NORVELIN_OWN_HEADERS)
    string(APPEND map "set(NORVELIN_CHECK_${module}_OWN \"${own}\")\n")
  endforeach()
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files "")
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(cpp|h)$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE source)
        list(APPEND files "${source}")
      endif()
    endforeach()
    _norvelin_linked_closure(${target} linked)
    string(APPEND map "set(NORVELIN_CHECK_${target}_SOURCES \"${files}\")\n"
                      "set(NORVELIN_CHECK_${target}_LINKED \"${linked}\")\n")
  endforeach()
  string(APPEND map "set(NORVELIN_CHECK_TARGETS \"${targets}\")\n")
  set(map_file "${CMAKE_BINARY_DIR}/LayerMap.cmake")
  file(WRITE "${map_file}" "${map}")

  include("${map_file}")
  _norvelin_check_map(problems)
  _norvelin_report("${problems}")

  if(NORVELIN_BUILD_TESTS)
    add_test(NAME layering_includes
             COMMAND ${CMAKE_COMMAND} -DNORVELIN_LAYER_MAP=${map_file} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
    set_tests_properties(layering_includes PROPERTIES LABELS "layering")
    # The check itself, on tiny projects that break each rule.
    add_test(NAME layering_refuses_each_violation
             COMMAND ${CMAKE_COMMAND} -DNORVELIN_SOURCE_DIR=${CMAKE_SOURCE_DIR}
                     -DNORVELIN_WORK_DIR=${CMAKE_BINARY_DIR}/layering-cases
                     -P ${CMAKE_SOURCE_DIR}/tests/layering/CheckLayeringTest.cmake)
    set_tests_properties(layering_refuses_each_violation PROPERTIES LABELS "layering")
  endif()
endfunction()

# Script mode: the test.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED NORVELIN_LAYER_MAP)
  include("${NORVELIN_LAYER_MAP}")
  _norvelin_check_map(problems)
  _norvelin_report("${problems}")
  message(STATUS "Layering holds for ${NORVELIN_CHECK_TARGETS}")
endif()
