# The HUD scenes run a translated guest program: link the guest translations the dispatcher
# tests build.
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
