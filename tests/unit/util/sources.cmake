target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_archive_signature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_one_member_zip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_durable_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_folder_safety.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_json_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_utf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_countdown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_members.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_presence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_number_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_number_texts_in_place.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_calendar_date.cpp
)
