# The C plugin the registry tests load binds to the registry's functions in the test
# executable, as a plugin does in the program.
set_target_properties(${CORVANE_TEST_TARGET} PROPERTIES ENABLE_EXPORTS ON)
