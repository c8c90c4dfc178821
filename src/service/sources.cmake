# One request (http), pacing the requests for data (pacing), what the state folder keeps (saved) and
# the ways in (access); each room uses only the rooms listed before it.
target_sources(kestrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http/errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/curl_handle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/transport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/redirect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/retry_after.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pacing/pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pacing/data_pacer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/state_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/wall_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/saved_sign_in.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/saved_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/cool_down.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved/state_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/sign_in_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/refusals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/ticket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/key_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/route.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/prompts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/sign_in.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/shared_renewal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/way_in.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access/key_way_in.cpp
)
