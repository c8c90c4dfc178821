target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_fit_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fit_caps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fit_streaming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fit_service_forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fit_products.cpp
)
