# The window's commands end to end against a loopback site: a refresh of a large friend page
# beside the bare fetch, and a search run over many friends with the pause at zero.
if(KELVARO_GUI)
  add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/HeapCount.cpp)
  target_link_libraries(window_bench PRIVATE kelvaro_ui kelvaro_httpd)
endif()
