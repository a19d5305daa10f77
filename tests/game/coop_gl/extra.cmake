# The co-op plugins register from static initialisers nothing calls; the window test compares
# with psx-run's screenshots through Python's imaging modules.
corvane_link_game_coop(${CORVANE_TEST_TARGET})
add_dependencies(${CORVANE_TEST_TARGET} psx-run)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_IMAGE_PYTHON="${CORVANE_IMAGE_PYTHON}")
