target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/found_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/time_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_stack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/matching.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spool.cpp
)
