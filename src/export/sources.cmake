target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/written_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filtering.cpp
)
