target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/unzip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_track.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_products.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gpx_from_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcx_from_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_derived.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_member.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lookups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/summary_zones.cpp
  ${CMAKE_CURRENT_LIST_DIR}/activity_item.cpp
)
