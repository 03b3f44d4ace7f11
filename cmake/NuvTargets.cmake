# Helpers shared by the layer folders.

# nuv_layer_library(<name> [SHARED] DEPS <libs...>)
# A layer library built from every .cpp/.h below the calling folder.
function(nuv_layer_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources} ${ARG_EXTRA_SOURCES})
  else()
    add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# nuv_layer_tests(<layer> DEPS <libs...> [TIMEOUT <seconds>])
# One GoogleTest program per layer from every *_test.cpp in the calling folder, registered with ctest
# under the layer's label. Widget tests run on the offscreen platform. A program still running after
# TIMEOUT seconds (default 300) is ended and fails, so a hang shows in CI with its last case's name.
function(nuv_layer_tests layer)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(target nuv_${layer}_tests)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  add_test(NAME ${layer} COMMAND ${target})
  set_tests_properties(${layer} PROPERTIES LABELS ${layer} TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0;${ARG_ENVIRONMENT}")
endfunction()
