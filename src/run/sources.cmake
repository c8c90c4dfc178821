target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/log_file_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_route.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interruption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dry_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/early_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kestrix.cpp
)
