# The address list, ports and LAN beacons are checked for real inside network namespaces that
# the scripts make with tests/support/netns.py (they skip, code 77, unless run as root); the
# driver runs the library's calls inside them.
add_executable(netlib_driver "${CMAKE_CURRENT_LIST_DIR}/driver/netlib_driver.cpp")
target_link_libraries(netlib_driver PRIVATE corvane_all)
add_dependencies(unit_tests netlib_driver)
foreach(script netns_lab netns_addresses netns_beacons)
  add_test(NAME netplay_lib_${script}
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/${script}.py" $<TARGET_FILE:netlib_driver>)
  set_tests_properties(netplay_lib_${script} PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()

# ICE links between two processes of ours (and one of ours with python3-aioice) through a
# coturn the scripts start on loopback.
add_executable(ice_driver "${CMAKE_CURRENT_LIST_DIR}/driver/ice_driver.cpp")
target_link_libraries(ice_driver PRIVATE corvane_all)
add_dependencies(unit_tests ice_driver)
add_test(NAME netplay_lib_ice_pair
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/ice_pair.py" $<TARGET_FILE:ice_driver>)
set_tests_properties(netplay_lib_ice_pair PROPERTIES LABELS unit TIMEOUT 300)
add_executable(hub_driver "${CMAKE_CURRENT_LIST_DIR}/driver/hub_driver.cpp")
target_link_libraries(hub_driver PRIVATE corvane_all)
add_dependencies(unit_tests hub_driver)
add_test(NAME netplay_lib_hub_link
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/hub_link.py" $<TARGET_FILE:hub_driver>)
set_tests_properties(netplay_lib_hub_link PROPERTIES LABELS unit TIMEOUT 180)
corvane_find_python(CORVANE_AIOICE_PYTHON "aioice" "python3-aioice")
add_test(NAME netplay_lib_ice_aioice
  COMMAND ${CORVANE_AIOICE_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/ice_aioice.py" $<TARGET_FILE:ice_driver>)
set_tests_properties(netplay_lib_ice_aioice PROPERTIES LABELS unit TIMEOUT 180)
add_executable(probe_driver "${CMAKE_CURRENT_LIST_DIR}/driver/probe_driver.cpp")
target_link_libraries(probe_driver PRIVATE corvane_all)
add_dependencies(unit_tests probe_driver)
add_test(NAME netplay_lib_probe_netns
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/probe_netns.py" $<TARGET_FILE:probe_driver>)
set_tests_properties(netplay_lib_probe_netns PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 240)
# Sessions as processes of session_driver between namespaces: eight on a LAN hub, a lossy and
# delayed pair, a blob through a lossy hub and a spoofer on the bridge.
add_executable(session_driver "${CMAKE_CURRENT_LIST_DIR}/driver/session_driver.cpp")
target_link_libraries(session_driver PRIVATE corvane_all)
add_dependencies(unit_tests session_driver)
add_test(NAME netplay_lib_session_netns
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/session_netns.py" $<TARGET_FILE:session_driver>)
set_tests_properties(netplay_lib_session_netns PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 400)
# Sessions over ICE between session_driver processes through a coturn the script starts: a
# lossy relay pair moving blobs, an ICE hub of three and a pair whose direct paths are blocked.
add_test(NAME netplay_lib_session_ice
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/session_ice.py" $<TARGET_FILE:session_driver>)
set_tests_properties(netplay_lib_session_ice PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 400)
# The rollback primitives' random streams as a program: the snapshot ring's under valgrind (no
# leak, no invalid free or access at depths 1, 40 and 512), each transcript then replayed
# through the model. Not in sanitizer builds, whose programs valgrind cannot run.
add_executable(rb_prims_driver "${CMAKE_CURRENT_LIST_DIR}/driver/rb_prims_driver.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/rb_streams.cpp")
target_link_libraries(rb_prims_driver PRIVATE corvane_netplay_lib corvane_platform)
add_dependencies(unit_tests rb_prims_driver)
if(NOT CORVANE_SANITIZE)
  add_test(NAME netplay_lib_ring_valgrind
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/ring_valgrind.py" $<TARGET_FILE:rb_prims_driver>)
  set_tests_properties(netplay_lib_ring_valgrind PROPERTIES LABELS unit TIMEOUT 300)
endif()
# The host's reachability: the HTTP client against Python's http.server and the STUN query's
# request times against a Python server (both on loopback); the port-opening job inside
# namespaces behind a masquerading router running miniupnpd or a router of the script's own,
# with coturn outside it.
add_executable(host_driver "${CMAKE_CURRENT_LIST_DIR}/driver/host_driver.cpp")
target_link_libraries(host_driver PRIVATE corvane_all)
add_dependencies(unit_tests host_driver)
foreach(script host_http host_stun)
  add_test(NAME netplay_lib_${script}
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/${script}.py" $<TARGET_FILE:host_driver>)
  set_tests_properties(netplay_lib_${script} PROPERTIES LABELS unit TIMEOUT 120)
endforeach()
add_test(NAME netplay_lib_host_router_netns
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/host_router_netns.py" $<TARGET_FILE:host_driver>)
set_tests_properties(netplay_lib_host_router_netns PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 300)
# The account sign-in against a Python account server on loopback (browser sign-in with a fake
# xdg-open, challenge and proof, failures, the record's move and modes, no secret in any output
# or file), SHA-256 against hashlib, and the chat filter and report against Python's decoder
# and json, all through account_driver.
add_executable(account_driver "${CMAKE_CURRENT_LIST_DIR}/driver/account_driver.cpp")
target_link_libraries(account_driver PRIVATE corvane_all)
add_dependencies(unit_tests account_driver)
foreach(script account_server chat_filter)
  add_test(NAME netplay_lib_${script}
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/${script}.py" $<TARGET_FILE:account_driver>)
  set_tests_properties(netplay_lib_${script} PROPERTIES LABELS unit TIMEOUT 240)
endforeach()

# The rollback input scheduler end to end: two sched_driver processes across a 40 ms +- 5 ms
# wirefilter link until the host's auto delay has held for 30 s, against ping's round trip. Its
# two 60 Hz processes are judged on the ticks they admit: the script raises their priority (and
# the link's) rather than running alone, which left the run waiting on its 75 s at the end. Not in
# sanitizer builds: a wall-clock judgement of 75 s beside a parallel run of slowed programs, while
# the scheduler's code is checked there by its GoogleTest cases.
if(NOT CORVANE_SANITIZE)
  add_executable(sched_driver "${CMAKE_CURRENT_LIST_DIR}/driver/sched_driver.cpp")
  target_link_libraries(sched_driver PRIVATE corvane_netplay_lib corvane_platform)
  add_dependencies(unit_tests sched_driver)
  add_test(NAME netplay_lib_sched_netns
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/sched_netns.py" $<TARGET_FILE:sched_driver>)
  # Two real-time drivers whose tick rate is checked: two of ctest's slots.
  set_tests_properties(netplay_lib_sched_netns PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 300 PROCESSORS 2)
endif()
