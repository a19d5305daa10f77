# The Python reference model of the GTE checks the C++ on random programs through a small
# driver that runs one command per input line.
add_executable(gte_driver "${CMAKE_CURRENT_LIST_DIR}/driver/gte_driver.cpp")
target_link_libraries(gte_driver PRIVATE corvane_all)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME gte_python_reference
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/gte_compare.py" $<TARGET_FILE:gte_driver> 10000 8)
set_tests_properties(gte_python_reference PROPERTIES LABELS unit)
