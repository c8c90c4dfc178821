target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/original_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unzip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lookups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/summary_zones.cpp
  ${CMAKE_CURRENT_LIST_DIR}/activity_item.cpp
)
