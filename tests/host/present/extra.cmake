# The present tests run a translated guest drawing program and check pictures and JSON with
# Python (tests/host/present/present_model.py, tests/host/png_verify.py).
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE PYTHON3="${Python3_EXECUTABLE}")
