target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/durations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coordinates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timestamps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/title_case.cpp
  ${CMAKE_CURRENT_LIST_DIR}/type_name_fallback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detail_or_summary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/summary_as_details.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/column_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/template_check.cpp
)
