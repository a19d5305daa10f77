# The lobby client against lobby servers of ours on loopback: python3-websockets (a conforming
# RFC 6455 server) and raw sockets for the upgrades it must refuse; lobby_driver runs the client.
add_executable(lobby_driver "${CMAKE_CURRENT_LIST_DIR}/driver/lobby_driver.cpp")
target_link_libraries(lobby_driver PRIVATE corvane_all)
add_dependencies(unit_tests lobby_driver)
corvane_find_python(CORVANE_WEBSOCKETS_PYTHON "websockets" "python3-websockets")
add_test(NAME netplay_lobby_server
  COMMAND ${CORVANE_WEBSOCKETS_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/lobby_server.py" $<TARGET_FILE:lobby_driver>)
# Alone: its ICE probe falls back to the relay when the direct loopback path has not connected
# within 3.5 s of the peer's answer, which a fully loaded machine could exceed.
set_tests_properties(netplay_lobby_server PROPERTIES LABELS unit TIMEOUT 180 RUN_SERIAL TRUE)
# A hosting client behind a masquerading router between network namespaces, coturn its STUN
# server (skipped unless root).
add_test(NAME netplay_lobby_advertise_netns
  COMMAND ${CORVANE_WEBSOCKETS_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/lobby_advertise_netns.py" $<TARGET_FILE:lobby_driver>)
set_tests_properties(netplay_lobby_advertise_netns PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 180)
# Rooms across network namespaces: a relay-over-ICE room of three routed through the namespace
# of coturn and the lobby server, and the waiting room's ICE probe through coturn's relay
# (skipped unless root).
add_test(NAME netplay_lobby_room_netns
  COMMAND ${CORVANE_WEBSOCKETS_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/lobby_room_netns.py" $<TARGET_FILE:lobby_driver>)
set_tests_properties(netplay_lobby_room_netns PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 180)
# The launcher back end's match side in processes of its own: the BIOS offer from a folder of
# the test's own (the program is linked into it, so the executable's folder is the test's),
# and a hosted room against a python3-websockets lobby server of the test's (np_match_room.py).
add_executable(launcher_match_driver "${CMAKE_CURRENT_LIST_DIR}/driver/launcher_match_driver.cpp")
target_link_libraries(launcher_match_driver PRIVATE corvane_all)
add_dependencies(${CORVANE_TEST_TARGET} launcher_match_driver)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE LAUNCHER_MATCH_DRIVER="$<TARGET_FILE:launcher_match_driver>")
add_test(NAME netplay_np_match_room
  COMMAND ${CORVANE_WEBSOCKETS_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/np_match_room.py" $<TARGET_FILE:launcher_match_driver>)
set_tests_properties(netplay_np_match_room PROPERTIES LABELS unit TIMEOUT 60)
