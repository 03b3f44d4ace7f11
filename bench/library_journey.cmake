add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/library_journey ${CMAKE_CURRENT_BINARY_DIR}/library_journey)
