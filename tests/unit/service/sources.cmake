target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_api_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_retry_after.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_refusals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_ticket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_state_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_saved_sign_in.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_wall_clock.cpp
)
