target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_activity_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_unlisted.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_key_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_details.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_multisport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_overview.cpp
)
