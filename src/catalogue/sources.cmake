target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/overview.cpp
)
