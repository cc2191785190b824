# norvelin_layer(<layer> [LINKS <targets>...])
# One static library per layer from every .cpp/.h in src/<layer> (subfolders included).
function(norvelin_layer layer)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(norvelin_${layer} STATIC ${srcs})
  target_include_directories(norvelin_${layer} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(norvelin_${layer} PUBLIC ${ARG_LINKS})
endfunction()

# norvelin_tests(<layer> [GUI] [LINKS <targets>...])
# One GoogleTest executable per test folder, from every .cpp in it, labelled with the layer.
# GUI tests get a QApplication (offscreen unless a display is chosen), the others a QCoreApplication.
function(norvelin_tests layer)
  cmake_parse_arguments(ARG "GUI" "" "LINKS" ${ARGN})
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
    PROPERTIES LABELS ${layer}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
