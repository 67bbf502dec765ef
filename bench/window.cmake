# The window's refresh and search run, offscreen, against a friend site that nginx serves.
if(KELVARO_GUI)
  add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/HeapCount.cpp)
  target_link_libraries(window_bench PRIVATE kelvaro_ui)
endif()
