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
