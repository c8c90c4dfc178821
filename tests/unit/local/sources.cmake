target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_identify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_matching.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_reading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_reread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_spool.cpp
)
