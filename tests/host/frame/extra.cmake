# The pad test runs a translated guest program: link the translations the dispatcher tests
# build from tests/guest.
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
