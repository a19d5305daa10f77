# bench_netplay_session_rb (target bench_${name}): the guest translations, for the replay
# ratio on the translated busy program.
if(TARGET corvane_guest_translations)
  target_link_libraries(bench_${name} PRIVATE corvane_guest_translations)
endif()
