# Start-up's search starts from the running executable's folder, so the tests link a probe
# program (and the real corvane) into folder trees they make. The BIOS checks consider
# modules only with the builder's toolchain beside the program, so this binary has a folder
# of its own for its toolchain.
add_executable(host_startup_probe "${dir}/probe/startup_probe.cpp")
target_link_libraries(host_startup_probe PRIVATE corvane_all)
set_target_properties(${CORVANE_TEST_TARGET} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/host_startup")
corvane_overlay_toolchain(${CORVANE_TEST_TARGET})
add_dependencies(${CORVANE_TEST_TARGET} host_startup_probe corvane test_discs)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  HOST_STARTUP_PROBE="$<TARGET_FILE:host_startup_probe>" CORVANE_MAIN="$<TARGET_FILE:corvane>"
  CORVANE_TEST_DISC_DIR="${CMAKE_BINARY_DIR}/test_discs" CORVANE_BIOS_ROM="${CORVANE_BIOS_ROM}")

# The rematch loop under valgrind (a separate test: it takes a minute or two). Not in sanitizer
# builds, whose programs valgrind cannot run.
if(NOT CORVANE_SANITIZE)
  add_test(NAME startup_rematch_valgrind
    COMMAND ${Python3_EXECUTABLE} "${dir}/rematch_valgrind.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
            "${CORVANE_GUEST_DIR}/boot_run.exe" "${CMAKE_BINARY_DIR}/startup_rematch_valgrind")
endif()

# The lobby's leave, the multitap question and the pads' configuration switch, wrapped so the
# end-of-run and pad tests can count the leave, answer the question (no multitap is emulated)
# and see the switch (it has no reader).
target_link_options(${CORVANE_TEST_TARGET} PRIVATE
  -Wl,--wrap=_Z15psx_lobby_leavev -Wl,--wrap=_Z19sio_pad_on_multitapj
  -Wl,--wrap=_Z26sio_set_pad_config_capableji)

# corvane on the demo disc with the Vulkan renderer (lavapipe under Xvfb).
add_dependencies(${CORVANE_TEST_TARGET} demo_disc)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_DEMO_DISC="${CORVANE_DEMO_DISC}")

# Two corvane processes in a delay-sync match on loopback (the netplay_pads guest program and
# its host build as the reference), a peer killed or stopped, no peer at all, and a bind port
# another program holds; the match between two network namespaces with loss and jitter (skipped
# without root or the tools); Escape in a window under an Xvfb of its own (python3-xlib, so
# Debian's Python); the diagnostic switches' lines of a windowed host in a rollback match; two
# rollback peers that booted differently, ended by the boot-digest hold.
foreach(np_case play sync saveload diag sigkill sigstop nopeer bindbusy netns escape bootmismatch)
  set(np_python ${Python3_EXECUTABLE})
  if(np_case STREQUAL "escape" OR np_case STREQUAL "saveload" OR np_case STREQUAL "diag")
    set(np_python /usr/bin/python3)
  endif()
  add_test(NAME netplay_play_${np_case}
    COMMAND ${np_python} "${dir}/netplay_play.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
            "${CORVANE_GUEST_DIR}/netplay_pads.exe" $<TARGET_FILE:guest_native_netplay_pads>
            "${CMAKE_BINARY_DIR}/netplay_play_${np_case}" ${np_case})
  set_tests_properties(netplay_play_${np_case} PROPERTIES TIMEOUT 500 SKIP_RETURN_CODE 77)
endforeach()

# The match in rollback mode over about 2,000 ticks (the netplay_pads program) while the host
# forces a rewind every 120 ticks.
add_test(NAME netplay_play_rollback
  COMMAND ${Python3_EXECUTABLE} "${dir}/netplay_play.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
          "${CORVANE_GUEST_DIR}/netplay_pads.exe" $<TARGET_FILE:guest_native_netplay_pads>
          "${CMAKE_BINARY_DIR}/netplay_play_rollback" rollback)
set_tests_properties(netplay_play_rollback PROPERTIES TIMEOUT 800)

# The same between two network namespaces over a link of 40 ms each way and about 6,000 ticks (the
# longer netplay_pads_long program; skipped without root or the tools), and with 2 % loss as well.
# Neither in sanitizer builds, whose corvane plays far too slowly for 6,000 ticks.
if(NOT CORVANE_SANITIZE)
  foreach(np_loss 0 2)
    set(np_name netplay_play_rollback_netns)
    if(np_loss)
      set(np_name netplay_play_rollback_netns_loss)
    endif()
    add_test(NAME ${np_name}
      COMMAND ${Python3_EXECUTABLE} "${dir}/netplay_play.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
              "${CORVANE_GUEST_DIR}/netplay_pads_long.exe" $<TARGET_FILE:guest_native_netplay_pads_long>
              "${CMAKE_BINARY_DIR}/${np_name}" rollback_netns ${np_loss})
    set_tests_properties(${np_name} PROPERTIES TIMEOUT 1600 SKIP_RETURN_CODE 77)
  endforeach()
endif()

# The determinism match: rollback mode with delay 5 and prediction 8 between two network
# namespaces, 5 % loss (nftables) and 50 +/- 50 ms each way (wirefilter), the scripts' presses apart
# in timing, a forced rewind every 200 ticks, the pad trace on: episodes without an abort storm,
# every 32nd tick's digests equal, both peers' settled pads equal to each other and to the
# players', and the checksums the host build gives for them. About 2,000 ticks here; the
# three-minute length runs by hand (netplay_pads_3min.exe, guest_native_netplay_pads_3min and
# 10500 in place of the program, its host build and 1800).
if(NOT CORVANE_SANITIZE)
  add_test(NAME netplay_play_rollback_det
    COMMAND ${Python3_EXECUTABLE} "${dir}/netplay_play.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
            "${CORVANE_GUEST_DIR}/netplay_pads.exe" $<TARGET_FILE:guest_native_netplay_pads>
            "${CMAKE_BINARY_DIR}/netplay_play_rollback_det" rollback_det 1800)
  set_tests_properties(netplay_play_rollback_det PROPERTIES TIMEOUT 1500 SKIP_RETURN_CODE 77)
endif()

# A match on a shaped link: two corvane processes on the demo disc between network namespaces,
# 50 +/- 50 ms each way (wirefilter) and loss into each (nftables), two minutes of play and then
# one side killed: delay-sync at 5 % (input delay 8) and at 10 % with its default input delay
# of 2, rollback at 5 % with forced rewinds (delay 5); each run in namespaces of its own, so the
# three run side by side (skipped without root or the tools). Not in sanitizer builds, whose
# corvane plays far too slowly.
if(NOT CORVANE_SANITIZE)
  foreach(np_link delay_5_8 delay_10_2 rollback_5_5)
    string(REPLACE "_" ";" np_parts ${np_link})
    list(GET np_parts 0 np_mode)
    list(GET np_parts 1 np_loss)
    list(GET np_parts 2 np_delay)
    add_test(NAME netplay_link_${np_mode}_${np_loss}
      COMMAND ${Python3_EXECUTABLE} "${dir}/netplay_link.py" $<TARGET_FILE:corvane> "${CORVANE_DEMO_DISC}"
              "${CMAKE_BINARY_DIR}/netplay_link_${np_mode}_${np_loss}" ${np_mode} ${np_loss} 125 ${np_delay})
    # Two real-time players and the link's shapers: three of ctest's slots, so a full run does
    # not starve their frames (the end after a kill is timed against the liveness limit).
    set_tests_properties(netplay_link_${np_mode}_${np_loss} PROPERTIES TIMEOUT 400 SKIP_RETURN_CODE 77 PROCESSORS 3)
  endforeach()
endif()

# The game build's corvane, with the co-op layer linked in: corvane itself in a game build
# (CORVANE_GAME_ELF), else corvane-coop, the same program made by the same recipe with the
# switch on (one more link here costs CI far less than a second build tree). Two of them in
# windows on one Xvfb server, their mods folders holding the co-op package, play a match under
# the co-op title plan in step with equal co-op digests; alone and headless with no package,
# the match is refused. Split: the mods folders select split cameras and the disc boots the
# co-op stand-in game with the hero archives, and each window shows its own port's seat
# (python3-xlib and numpy, so Debian's Python).
if(CORVANE_COOP_LINKED)
  set(coop_program corvane)
else()
  set(coop_program corvane-coop)
  corvane_add_program(corvane-coop COOP)
  add_dependencies(${CORVANE_TEST_TARGET} corvane-coop)
endif()
add_test(NAME netplay_coop_title
  COMMAND ${Python3_EXECUTABLE} "${dir}/coop_netplay.py" $<TARGET_FILE:${coop_program}> "${CORVANE_BIOS_ROM}"
          "${CMAKE_BINARY_DIR}/netplay_coop_title" title "${CORVANE_GUEST_DIR}/netplay_pads.exe"
          $<TARGET_FILE:guest_native_netplay_pads>)
add_test(NAME netplay_coop_split
  COMMAND /usr/bin/python3 "${dir}/coop_netplay.py" $<TARGET_FILE:${coop_program}> "${CORVANE_BIOS_ROM}"
          "${CMAKE_BINARY_DIR}/netplay_coop_split" split "${CORVANE_GUEST_DIR}/coop_view_game.exe")
set_tests_properties(netplay_coop_title netplay_coop_split PROPERTIES TIMEOUT 500)

# Two corvane processes on the demo disc in windows on an Xvfb of the test's own, clicked by
# xdotool through the launcher's Direct IP page (one hosts, the other joins by address), reach
# a running match: both machines' digests equal at a tick both reached. Not in sanitizer
# builds, whose corvane plays too slowly.
if(NOT CORVANE_SANITIZE)
  add_test(NAME launcher_direct_ip
    COMMAND ${Python3_EXECUTABLE} "${dir}/launcher_direct_ip.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
            "${CORVANE_DEMO_DISC}" "${CORVANE_GUEST_DIR}/demo.exe" "${CMAKE_BINARY_DIR}/launcher_direct_ip")
  set_tests_properties(launcher_direct_ip PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_COOP_PROGRAM="$<TARGET_FILE:${coop_program}>"
  CORVANE_COOP_LINKED=$<BOOL:${CORVANE_COOP_LINKED}>)
# The switch at configure time: scratch trees configured with a game program, with it and the
# switch off, and without it.
add_test(NAME game_build_links_coop
  COMMAND ${Python3_EXECUTABLE} "${dir}/game_build_check.py" "${CMAKE_SOURCE_DIR}"
          "${CORVANE_GUEST_DIR}/coop_view_game.elf" "${CMAKE_BINARY_DIR}/game_build_check")

# Command-line matches refused or ended with their own reason: a second program on a running
# match's port, forged greetings before the guest, unequal session numbers, another disc, and
# ICE without a lobby to carry its signals.
foreach(np_case portbusy forger session disc ice)
  add_test(NAME netplay_refusal_${np_case}
    COMMAND ${Python3_EXECUTABLE} "${dir}/netplay_refusals.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
            "${CORVANE_GUEST_DIR}/netplay_pads.exe" $<TARGET_FILE:guest_native_netplay_pads>
            "${CMAKE_BINARY_DIR}/netplay_refusal_${np_case}" ${np_case})
  set_tests_properties(netplay_refusal_${np_case} PROPERTIES TIMEOUT 400)
endforeach()

# A LAN lobby match that ends returns to the lobby: corvane hosting through its launcher (the
# test driver) on an Xvfb of its own, the guest's launcher played by the script and its match by
# a second corvane, killed mid-match; a stranger's greetings before the guest are not answered
# (python3-xlib and python3-pil, so Debian's Python). Not in sanitizer builds, whose corvane
# plays far too slowly.
if(NOT CORVANE_SANITIZE)
  add_test(NAME netplay_lan_lobby_return
    COMMAND /usr/bin/python3 "${dir}/lan_lobby_return.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
            "${CORVANE_GUEST_DIR}/netplay_pads.exe" "${CMAKE_BINARY_DIR}/netplay_lan_lobby_return")
  set_tests_properties(netplay_lan_lobby_return PROPERTIES TIMEOUT 300)
endif()

# Two corvane launchers in one LAN room whose mod needs a file the guest has not chosen, both
# driven by the launcher's test driver on an Xvfb of their own: each room's seat table says who
# needs files. Not in sanitizer builds, whose launchers start too slowly.
if(NOT CORVANE_SANITIZE)
  add_test(NAME launcher_lobby_mods
    COMMAND ${Python3_EXECUTABLE} "${dir}/launcher_lobby_mods.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
            "${CORVANE_DEMO_DISC}" "${CORVANE_GUEST_DIR}/demo.exe" "${CMAKE_BINARY_DIR}/launcher_lobby_mods")
  set_tests_properties(launcher_lobby_mods PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()

# A live save and load during a match of two corvane processes on the demo disc, delay-sync and
# rollback (the host in a window on an Xvfb of its own, its keys through python3-xlib, so
# Debian's Python): equal slot files, and equal digests after the load.
foreach(np_mode delay rollback)
  add_test(NAME netplay_demo_saveload_${np_mode}
    COMMAND /usr/bin/python3 "${dir}/demo_saveload.py" $<TARGET_FILE:corvane> "${CORVANE_BIOS_ROM}"
            "${CORVANE_DEMO_DISC}" "${CORVANE_GUEST_DIR}/demo.exe" "${CMAKE_BINARY_DIR}/netplay_demo_saveload_${np_mode}"
            ${np_mode})
  set_tests_properties(netplay_demo_saveload_${np_mode} PROPERTIES TIMEOUT 400 SKIP_RETURN_CODE 77)
endforeach()
