# The launcher netplay back end through its table in a process of its own against a scripted
# lobby server (python3-websockets) and an HTTP IP echo on loopback, and inside network
# namespaces (skipped unless root).
add_executable(np_backend_driver "${CMAKE_CURRENT_LIST_DIR}/driver/np_backend_driver.cpp")
target_link_libraries(np_backend_driver PRIVATE corvane_all)
add_dependencies(unit_tests np_backend_driver)
corvane_find_python(CORVANE_WEBSOCKETS_PYTHON "websockets" "python3-websockets")
add_test(NAME netplay_np_backend_server
  COMMAND ${CORVANE_WEBSOCKETS_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/np_backend_server.py" $<TARGET_FILE:np_backend_driver>)
set_tests_properties(netplay_np_backend_server PROPERTIES LABELS unit TIMEOUT 180)
add_test(NAME netplay_np_backend_netns
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/np_backend_netns.py" $<TARGET_FILE:np_backend_driver>)
set_tests_properties(netplay_np_backend_netns PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 120)
