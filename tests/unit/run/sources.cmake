target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_key_route.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_logging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_external.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_run_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_item_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_json_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_interruption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_local_files.cpp
)
