target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/number_text.cpp
)
