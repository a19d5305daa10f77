# The Python reference of frame generation's geometry (numpy) checks the C++ on synthetic
# frames through a driver that runs one job file at a time (with the interpreter that has
# numpy, CORVANE_NUMPY_PYTHON of tests/CMakeLists.txt).
add_executable(fg_driver "${CMAKE_CURRENT_LIST_DIR}/driver/fg_driver.cpp")
target_link_libraries(fg_driver PRIVATE corvane_all)
foreach(group fit failures marks placement memory)
  add_test(NAME fg_python_reference_${group}
    COMMAND ${CORVANE_NUMPY_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/fg_check.py" $<TARGET_FILE:fg_driver> ${group})
  set_tests_properties(fg_python_reference_${group} PROPERTIES LABELS unit)
endforeach()
