# The guest-program pad test runs a translated guest program: link the translations the
# dispatcher tests build. The movie test plays XA audio from the CD-ROM tests' XA disc.
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
add_dependencies(${CORVANE_TEST_TARGET} cdrom_discs)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CDROM_DISC_DIR="${CMAKE_BINARY_DIR}/cdrom_discs")
# The ICE start test gives the match a signal path without a lobby room.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE "-Wl,--wrap=_Z21psx_lobby_signal_pathv")

# Two processes of np_match_driver start a match over LAN on loopback (a Python listener
# counts the BYE datagrams of a shutdown) and over ICE through a coturn the script starts, its
# signals carried by the script.
add_executable(np_match_driver "${CMAKE_CURRENT_LIST_DIR}/driver/np_match_driver.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/driver/np_signal_lobby.cpp")
target_link_libraries(np_match_driver PRIVATE corvane_all)
target_link_options(np_match_driver PRIVATE "-Wl,--wrap=_Z21psx_lobby_send_signaljhPKc"
  "-Wl,--wrap=_Z21psx_lobby_signal_pathv")
add_dependencies(unit_tests np_match_driver)
add_test(NAME netplay_session_match_lan
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/np_match_lan.py" $<TARGET_FILE:np_match_driver>)
set_tests_properties(netplay_session_match_lan PROPERTIES LABELS unit TIMEOUT 120)

# One headless corvane in a rollback match against a scripted Python peer on loopback: garbage
# control messages, episodes the peer leads, two leaders at once, a disputed frame digest, a
# late release promoted without a rewind, a refused media key frame, rows and a baseline stashed
# before their episode, a light-tip episode, the leader's ready gate and the ready budgets a
# slow round trip allows.
foreach(rb_case garbage lead duel fork recon kf stash light ready_gate budget300 budget900 budget2000)
  add_test(NAME netplay_session_rb_peer_${rb_case}
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/rb_peer.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
            "${CORVANE_GUEST_DIR}/netplay_pads_long.exe" "${CMAKE_BINARY_DIR}/netplay_session_rb_peer_${rb_case}"
            ${rb_case})
  set_tests_properties(netplay_session_rb_peer_${rb_case} PROPERTIES TIMEOUT 400)
endforeach()

# The same peer on the waits of a replay and its verification and on the resolution exchange: a
# replay held at the peer's stand-in rows, a POST never answered, POSTs for other tips, RESOLVED
# repeated until reported back, a RESOLVED settling Verify.
foreach(rb_case stall verify stale resolved settle)
  add_test(NAME netplay_session_rb_peer_${rb_case}
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/rb_peer_timeouts.py" $<TARGET_FILE:corvane>
            "${CORVANE_BIOS_ROM}" "${CORVANE_GUEST_DIR}/netplay_pads_long.exe"
            "${CMAKE_BINARY_DIR}/netplay_session_rb_peer_${rb_case}" ${rb_case})
  set_tests_properties(netplay_session_rb_peer_${rb_case} PROPERTIES TIMEOUT 400)
endforeach()
