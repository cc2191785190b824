# The layering check on tiny projects made here: each broken one must fail its configure with its reason,
# the sound one must configure. Run as
#   cmake -DNORVELIN_SOURCE_DIR=<source> -DNORVELIN_WORK_DIR=<folder> -P CheckLayeringTest.cmake
cmake_minimum_required(VERSION 3.25)

# Two runs of the tests at once (of one build) each make their projects in a folder of their own.
string(RANDOM LENGTH 12 run)
set(NORVELIN_WORK_DIR "${NORVELIN_WORK_DIR}/run-${run}")

# case: name; media's links; what media includes; the module's sources; what the module includes and
# links; the reason expected ("" for a project that must configure).
function(tiny_project name media_links media_include module_include module_links expected)
  set(root "${NORVELIN_WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\n"
       "project(Tiny LANGUAGES CXX)\n"
       "include(\"${NORVELIN_SOURCE_DIR}/cmake/Norvelin.cmake\")\n"
       "include(\"${NORVELIN_SOURCE_DIR}/cmake/CheckLayering.cmake\")\n"
       "set(NORVELIN_LAYERS foundation media ui)\n"
       "foreach(layer IN LISTS NORVELIN_LAYERS)\n"
       "  add_subdirectory(src/\${layer})\n"
       "endforeach()\n"
       "norvelin_check_layering()\n")
  file(WRITE "${root}/src/foundation/CMakeLists.txt" "norvelin_layer(foundation)\n")
  file(WRITE "${root}/src/foundation/Base.h" "#pragma once\n")
  file(WRITE "${root}/src/foundation/Base.cpp" "#include \"foundation/Base.h\"\n")
  file(WRITE "${root}/src/ui/CMakeLists.txt" "norvelin_layer(ui LINKS norvelin_media)\n")
  file(WRITE "${root}/src/ui/View.h" "#pragma once\n")
  file(WRITE "${root}/src/ui/View.cpp" "#include \"ui/View.h\"\n#include \"media/Media.h\"\n")
  file(WRITE "${root}/src/media/CMakeLists.txt"
       "norvelin_layer(media LINKS ${media_links} EXCLUDE module)\n"
       "norvelin_embedded_module(tiny-module INTO norvelin_media SYMBOL tiny_module\n"
       "                         SOURCES module/Module.cpp Interface.h LINKS ${module_links})\n")
  file(WRITE "${root}/src/media/Media.h" "#pragma once\n")
  file(WRITE "${root}/src/media/Interface.h" "#pragma once\n")
  file(WRITE "${root}/src/media/Media.cpp" "#include \"media/Media.h\"\n#include \"${media_include}\"\n")
  file(WRITE "${root}/src/media/module/Module.cpp" "#include \"media/Interface.h\"\n#include \"${module_include}\"\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${root}" -B "${root}/build" -G Ninja
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REPLACE "\n" " " flat "${output}")
  string(REGEX REPLACE " +" " " flat "${flat}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: a sound project was refused:\n${output}")
    else()
      message(STATUS "${name}: configured")
    endif()
  elseif(result EQUAL 0)
    message(SEND_ERROR "${name}: configured, though it breaks the layering (${expected})")
  elseif(NOT flat MATCHES "Layering broken" OR NOT flat MATCHES "${expected}")
    message(SEND_ERROR "${name}: refused without saying \"${expected}\":\n${output}")
  else()
    message(STATUS "${name}: refused as expected")
  endif()
endfunction()

tiny_project(sound norvelin_foundation foundation/Base.h media/Interface.h "" "")
tiny_project(lower_links_higher "norvelin_foundation;norvelin_ui" ui/View.h media/Interface.h ""
             "norvelin_media links norvelin_ui, which is not below it")
tiny_project(module_includes_its_layer norvelin_foundation foundation/Base.h media/Media.h ""
             "module/Module.cpp \\(tiny-module\\) includes \"media/Media.h\" of norvelin_media")
tiny_project(module_includes_below norvelin_foundation foundation/Base.h foundation/Base.h ""
             "\\(tiny-module\\) includes \"foundation/Base.h\" of norvelin_foundation")
tiny_project(module_links_ours norvelin_foundation foundation/Base.h media/Interface.h norvelin_foundation
             "tiny-module is a module and links norvelin_foundation")

file(REMOVE_RECURSE "${NORVELIN_WORK_DIR}")
