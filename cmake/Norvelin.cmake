# norvelin_include_root(<target> <path under src>...)
# The target's public include folder: links to its own paths under src/ only, so a library (and what
# links it) sees the headers of itself and of the libraries it links, never a layer above it.
function(norvelin_include_root target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root} ${CMAKE_BINARY_DIR}/generated)
endfunction()

# norvelin_layer(<layer> [LINKS <targets>...] [EXCLUDE <subfolders>...])
# One static library per layer from every .cpp/.h in src/<layer> (subfolders included, except those
# excluded: code built apart, such as a module).
function(norvelin_layer layer)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  add_library(norvelin_${layer} STATIC ${srcs})
  norvelin_include_root(norvelin_${layer} ${layer})
  target_link_libraries(norvelin_${layer} PUBLIC ${ARG_LINKS})
endfunction()

# norvelin_feature(<feature> [LINKS <targets>...])
# One static library per feature (src/features/<feature>), linked into the application and the bench.
function(norvelin_feature feature)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(norvelin_feature_${feature} STATIC ${srcs})
  norvelin_include_root(norvelin_feature_${feature} features/${feature})
  target_link_libraries(norvelin_feature_${feature} PUBLIC ${ARG_LINKS})
  set_property(GLOBAL APPEND PROPERTY NORVELIN_FEATURE_TARGETS norvelin_feature_${feature})
endfunction()

# norvelin_tests(<layer> [GUI] [LINKS <targets>...] [LABELS <extra labels>...])
# One GoogleTest executable per test folder, from every .cpp in it, labelled with the layer.
# GUI tests get a QApplication (offscreen unless a display is chosen), the others a QCoreApplication.
function(norvelin_tests layer)
  cmake_parse_arguments(ARG "GUI" "" "LINKS;LABELS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target test_${layer})
  add_executable(${target} ${srcs})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE norvelin_testmain_gui)
  else()
    target_link_libraries(${target} PRIVATE norvelin_testmain_core)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock Qt6::Test)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/generated)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # Labels are set once the tests are known: a list passed through PROPERTIES reaches the generated
  # script as loose words, so every label after the first would be read as a property name.
  set(labels ${layer} ${ARG_LABELS})
  set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${labels_script}"
       "if(DEFINED ${target}_TESTS)\n"
       "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
endfunction()

# Output of a GoogleTest run in which nothing ran: a test that only skips has checked nothing.
# For tests added by hand (the X server runs) as their FAIL_REGULAR_EXPRESSION.
set(NORVELIN_NOTHING_RAN "\\[  SKIPPED \\]" "\\[  PASSED  \\] 0 tests")

# The command that runs a check on an X server of its own, where Xvfb and xauth are installed:
#   COMMAND ${NORVELIN_ON_XVFB} <width>x<height>x<depth> <program> <arguments>...
find_program(NORVELIN_XVFB Xvfb)
find_program(NORVELIN_XAUTH xauth)
if(NORVELIN_XVFB AND NORVELIN_XAUTH)
  set(NORVELIN_ON_XVFB ${CMAKE_SOURCE_DIR}/tests/support/run-on-xvfb)
endif()

# norvelin_embedded_module(<module> INTO <target> SYMBOL <symbol> SOURCES <files>... [LINKS <targets>...])
# A MODULE library built into <target>'s own file, with its debug info (a debugger reads it from the file
# the image is loaded from), as the bytes between <symbol>_begin and <symbol>_end, for loadEmbeddedModule()
# (foundation/EmbeddedModule.h). Its symbols are hidden but the entries it marks visible, and it links only
# LINKS: nothing may be left for the loader to find in the program, whose libraries (and their singletons)
# it must not carry a second copy of. It sees only its own SOURCES' headers (the interface it shares with
# the program is among them), and the layering check holds it to that.
function(norvelin_embedded_module module)
  cmake_parse_arguments(ARG "" "INTO;SYMBOL" "SOURCES;LINKS" ${ARGN})
  add_library(${module} MODULE ${ARG_SOURCES})
  set_target_properties(${module} PROPERTIES PREFIX "" C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  set(own "")
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE absolute)
    cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${CMAKE_SOURCE_DIR}/src OUTPUT_VARIABLE relative)
    if(NOT relative MATCHES "^\\.\\./")
      list(APPEND own ${relative})
    endif()
  endforeach()
  norvelin_include_root(${module} ${own})
  set_target_properties(${module} PROPERTIES NORVELIN_OWN_HEADERS "${own}")
  set_property(GLOBAL APPEND PROPERTY NORVELIN_MODULE_TARGETS ${module})
  target_link_libraries(${module} PRIVATE ${ARG_LINKS})
  target_link_options(${module} PRIVATE -Wl,--no-undefined)
  set(symbol ${ARG_SYMBOL}) # for the generated source below
  set(image ${CMAKE_CURRENT_BINARY_DIR}/${module}.image)
  add_custom_command(OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${module}> ${image}
    DEPENDS ${module}
    VERBATIM)
  add_custom_target(${module}_image DEPENDS ${image})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${module}_image.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT [[
// Generated: the bytes of @module@, loaded on demand.
__asm__(".pushsection .rodata\n"
        ".balign 64\n"
        ".globl @symbol@_begin\n"
        ".type @symbol@_begin, @object\n"
        "@symbol@_begin:\n"
        ".incbin \"@image@\"\n"
        ".globl @symbol@_end\n"
        ".type @symbol@_end, @object\n"
        "@symbol@_end:\n"
        ".byte 0\n"
        ".popsection\n");
]] @ONLY)
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${image})
  target_sources(${ARG_INTO} PRIVATE ${source})
  add_dependencies(${ARG_INTO} ${module}_image)
endfunction()
