target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http/test_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/test_headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/test_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/test_retry_after.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/test_endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/test_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pacing/test_pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/test_state_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/test_saved_sign_in.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/test_wall_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/test_state_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/test_saved_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/test_key_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/test_refusals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/test_ticket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/test_route.cpp
)
