# The Python reference model of the GTE checks the C++ on random programs through a small
# driver that runs one command per input line.
add_executable(gte_driver "${CMAKE_CURRENT_LIST_DIR}/driver/gte_driver.cpp")
target_link_libraries(gte_driver PRIVATE corvane_all)
add_dependencies(unit_tests gte_driver)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME gte_python_reference
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/gte_compare.py" $<TARGET_FILE:gte_driver> 10000 8)
set_tests_properties(gte_python_reference PROPERTIES LABELS unit)
# The COP2 guest program and its expected output are generated from the model; keep them current.
add_test(NAME gte_guest_program_current
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/make_guest_program.py" --check "${CMAKE_SOURCE_DIR}/tests/guest")
set_tests_properties(gte_guest_program_current PROPERTIES LABELS unit)
# The session decision's setters and the GTE's geometry-correction switch, wrapped so the
# PGXP tests see the order of the calls and can raise the switch with the cache left empty.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE
  -Wl,--wrap=_Z18pgxp_set_tolerancef -Wl,--wrap=_Z26pgxp_set_position_fallbacki
  -Wl,--wrap=_Z28pgxp_set_preserve_projectioni -Wl,--wrap=_Z16pgxp_set_cullingi
  -Wl,--wrap=_Z27gte_geometry_correction_seti -Wl,--wrap=_Z26gpu_texture_correction_seti
  -Wl,--wrap=_Z17pgxp_set_cpu_modei -Wl,--wrap=_Z31gte_geometry_correction_enabledv)
# The PGXP mesh program and the precise vertices it must leave are generated from the exact
# projection and the GTE model; keep them current. The test runs it translated too.
add_test(NAME pgxp_mesh_program_current
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/make_pgxp_mesh.py" --check "${CMAKE_SOURCE_DIR}/tests/guest"
          "${CMAKE_CURRENT_LIST_DIR}/pgxp_mesh.expected")
set_tests_properties(pgxp_mesh_program_current PROPERTIES LABELS unit)
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
# The precision services' reference cases (GTE model, FNV-1a, numpy slerp, tomllib) are made
# at build time by make_precision_cases.py, never from our C++.
set(gte_precision_cases "${CMAKE_BINARY_DIR}/gte_precision_cases.txt")
add_custom_command(
  OUTPUT "${gte_precision_cases}"
  COMMAND ${CORVANE_NUMPY_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/make_precision_cases.py" "${gte_precision_cases}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/make_precision_cases.py" "${CMAKE_CURRENT_LIST_DIR}/gte_model.py"
          "${CMAKE_CURRENT_LIST_DIR}/make_pgxp_mesh.py"
  COMMENT "GTE precision reference cases" VERBATIM)
add_custom_target(gte_precision_cases DEPENDS "${gte_precision_cases}")
add_dependencies(${CORVANE_TEST_TARGET} gte_precision_cases)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE GTE_PRECISION_CASES="${gte_precision_cases}")
