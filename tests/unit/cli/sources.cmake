target_sources(kestrix_unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/test_cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_config_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_mistypes.cpp
)
