target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_original_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_unzip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_lookups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_key_route_export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_list_page_contract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_activity_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_data_file.cpp
)
# The contract test reads the default column template from the source tree.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/test_list_page_contract.cpp PROPERTIES
  COMPILE_DEFINITIONS "KESTRIX_DEFAULT_TEMPLATE=\"${PROJECT_SOURCE_DIR}/data/csv_header_default.properties\"")
