# The lobby client against lobby servers of ours on loopback: python3-websockets (a conforming
# RFC 6455 server) and raw sockets for the upgrades it must refuse; lobby_driver runs the client.
add_executable(lobby_driver "${CMAKE_CURRENT_LIST_DIR}/driver/lobby_driver.cpp")
target_link_libraries(lobby_driver PRIVATE corvane_all)
add_dependencies(unit_tests lobby_driver)
corvane_find_python(CORVANE_WEBSOCKETS_PYTHON "websockets" "python3-websockets")
add_test(NAME netplay_lobby_server
  COMMAND ${CORVANE_WEBSOCKETS_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/lobby_server.py" $<TARGET_FILE:lobby_driver>)
set_tests_properties(netplay_lobby_server PROPERTIES LABELS unit TIMEOUT 180)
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
# The BIOS offer from a folder of the test's own: the program is linked into it, so the
# executable's folder (bios.cfg, the BIOS folders near it) is the test's.
add_executable(np_offer_driver "${CMAKE_CURRENT_LIST_DIR}/driver/np_offer_driver.cpp")
target_link_libraries(np_offer_driver PRIVATE corvane_all)
add_dependencies(${CORVANE_TEST_TARGET} np_offer_driver)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE NP_OFFER_DRIVER="$<TARGET_FILE:np_offer_driver>")
