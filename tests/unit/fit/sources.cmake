target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_file_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_heart_rate_merge.cpp
)
