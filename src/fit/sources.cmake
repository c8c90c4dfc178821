target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/heart_rate_merge.cpp
)
