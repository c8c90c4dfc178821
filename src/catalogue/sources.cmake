target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/overview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/details.cpp
  ${CMAKE_CURRENT_LIST_DIR}/multisport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/activity_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unlisted.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/actions.cpp
)
