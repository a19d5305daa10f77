# The Python reference model of the GTE checks the C++ on random programs through a small
# driver that runs one command per input line.
add_executable(gte_driver "${CMAKE_CURRENT_LIST_DIR}/driver/gte_driver.cpp")
target_link_libraries(gte_driver PRIVATE corvane_all)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME gte_python_reference
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/gte_compare.py" $<TARGET_FILE:gte_driver> 10000 8)
set_tests_properties(gte_python_reference PROPERTIES LABELS unit)
# The COP2 guest program and its expected output are generated from the model; keep them current.
add_test(NAME gte_guest_program_current
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/make_guest_program.py" --check "${CMAKE_SOURCE_DIR}/tests/guest")
set_tests_properties(gte_guest_program_current PROPERTIES LABELS unit)
