target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_filtering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_unzip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_lookups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_written_form.cpp
)
