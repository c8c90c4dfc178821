target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fit_track.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_products.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gpx_from_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcx_from_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_derived.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_conversion.cpp
)
