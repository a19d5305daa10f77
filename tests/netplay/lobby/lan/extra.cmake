# A LAN room across network namespaces on one bridge: launchers as np_backend_driver processes
# with room files of their own, a second launcher on the host's machine, a Python legacy peer
# and a Python host of the old versions (skipped unless root); the start's two launch records
# then start two corvane processes that play the netplay_pads match (its host build the reference;
# not in the sanitizer build, whose corvane plays it far too slowly).
add_test(NAME netplay_lan_lobby_netns
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/lan_lobby_netns.py" $<TARGET_FILE:np_backend_driver>
          $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}" "${CORVANE_GUEST_DIR}/netplay_pads.exe"
          $<TARGET_FILE:guest_native_netplay_pads> "${CMAKE_BINARY_DIR}/netplay_lan_lobby_netns"
          $<$<BOOL:${CORVANE_SANITIZE}>:no-match>)
set_tests_properties(netplay_lan_lobby_netns PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 400)
