target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_written_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_filtering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_run_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_present_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_only_new.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_folder_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_journal_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_export_files.cpp
)
