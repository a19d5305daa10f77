# The Python reference of frame generation's geometry (numpy) checks the C++ on synthetic
# frames through a driver that runs one job file at a time. Debian's python3-numpy serves the
# system interpreter, which an interpreter found earlier on PATH may not see.
add_executable(fg_driver "${CMAKE_CURRENT_LIST_DIR}/driver/fg_driver.cpp")
target_link_libraries(fg_driver PRIVATE corvane_all)
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import numpy" RESULT_VARIABLE numpy_missing
  OUTPUT_QUIET ERROR_QUIET)
set(fg_python ${Python3_EXECUTABLE})
if(numpy_missing)
  find_program(fg_system_python NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  set(fg_python ${fg_system_python})
endif()
foreach(group fit failures marks placement memory)
  add_test(NAME fg_python_reference_${group}
    COMMAND ${fg_python} "${CMAKE_CURRENT_LIST_DIR}/fg_check.py" $<TARGET_FILE:fg_driver> ${group})
  set_tests_properties(fg_python_reference_${group} PROPERTIES LABELS unit)
endforeach()
