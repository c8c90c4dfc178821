target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/written_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filtering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/present_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/only_new.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journal_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_files.cpp
)
