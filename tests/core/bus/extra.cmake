# The guest-program test runs translated guest code: link the translations that the
# dispatcher tests build from tests/guest.
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
