# The self-modifying guest program runs translated, so this test links the guest translations.
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
