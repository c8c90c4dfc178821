target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_durations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_summary_as_details.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_type_name_fallback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_coordinates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_pace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_timestamps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_csv_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_csv_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_title_case.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_detail_or_summary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_csv_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_column_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_template_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_locale_independence.cpp
)
