target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_api_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_document.cpp
)
