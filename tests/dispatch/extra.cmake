# Translates every guest test program with tools/recomp (namespace guest_<name>) into
# ${CMAKE_BINARY_DIR}/generated/guest/, compiles the translations into one library and
# links it into this test; the benchmark links the same library.
set(GEN_DIR "${CMAKE_BINARY_DIR}/generated/guest")
file(MAKE_DIRECTORY "${GEN_DIR}")
file(GLOB guest_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/guest/*.c" "${CMAKE_SOURCE_DIR}/tests/guest/*.S")
set(translations "")
# corvane_recomp_guest(NAME SUFFIX NAMESPACE [recomp options...]): NAME.elf to GEN_DIR/NAME SUFFIX.cpp.
function(corvane_recomp_guest name suffix ns)
  set(elf "${CORVANE_GUEST_DIR}/${name}.elf")
  set(out "${GEN_DIR}/${name}${suffix}.cpp")
  add_custom_command(OUTPUT "${out}"
    COMMAND recomp ${ARGN} --namespace ${ns} -o "${out}" "${elf}"
    DEPENDS recomp "${elf}"
    COMMENT "recomp: ${name}${suffix}" VERBATIM)
  set(translations ${translations} "${out}" PARENT_SCOPE)
endfunction()
foreach(src ${guest_srcs})
  get_filename_component(name "${src}" NAME_WE)
  corvane_recomp_guest(${name} "" guest_${name})
endforeach()
# Some programs also in the BIOS flavour (keyed by physical address, found through a
# BIOS dispatch table), so that flavour runs real code too; irqjump's longjmp is a
# register-state restore of the BIOS's form, at which only this flavour escapes.
foreach(name hello memops loadslot irqjump)
  corvane_recomp_guest(${name} _bios bios_${name} --bios)
endforeach()
# The programs whose runs test_guest_logs.cpp compares, translated again with every block start
# and exit whole (the precise-slice switch read there, no loop's back edge past it, no loop's
# passes held).
foreach(name workload arith hello irqcount irqloop spinwait gpu_vblank)
  corvane_recomp_guest(${name} _ref guest_${name}_ref --full-block-starts)
endforeach()
add_library(corvane_guest_translations STATIC ${translations})
target_link_libraries(corvane_guest_translations PUBLIC corvane_deps)
target_compile_options(corvane_guest_translations PRIVATE -O2 ${CORVANE_GENERATED_OPTIONS})
add_dependencies(corvane_guest_translations guest_programs)
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
# The widescreen-site programs again with their sites: each game.toml made from the ELF's site
# table, the translator's site list read from that through the configuration loader
# (tools/ws_sites). ws_cull's families widen interpreted code too; ws_cull_gen's only
# translations (and, for the plugin's NCLIP table and screen-x compares, the interpreter's own).
function(corvane_ws_site_translation name define)
  set(elf "${CORVANE_GUEST_DIR}/${name}.elf")
  set(toml "${GEN_DIR}/${name}.toml")
  set(list "${GEN_DIR}/${name}.sites")
  set(out "${GEN_DIR}/${name}_ws.cpp")
  add_custom_command(OUTPUT "${toml}"
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/dispatch/ws_cull_toml.py" "${elf}" "${toml}"
    DEPENDS "${elf}" "${CMAKE_SOURCE_DIR}/tests/dispatch/ws_cull_toml.py"
    COMMENT "${name}.toml" VERBATIM)
  add_custom_command(OUTPUT "${list}"
    COMMAND ws_sites "${toml}" "${list}"
    DEPENDS ws_sites "${toml}"
    COMMENT "${name}.sites" VERBATIM)
  add_custom_command(OUTPUT "${out}"
    COMMAND recomp --namespace guest_${name}_ws --ws-sites "${list}" -o "${out}" "${elf}"
    DEPENDS recomp "${elf}" "${list}"
    COMMENT "recomp: ${name} with its widescreen sites" VERBATIM)
  target_sources(corvane_guest_translations PRIVATE "${out}")
  target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE ${define}="${toml}")
endfunction()
corvane_ws_site_translation(ws_cull WS_CULL_TOML)
corvane_ws_site_translation(ws_cull_gen WS_CULL_GEN_TOML)
# The NCLIP sign queries, wrapped so the ws_cull_gen test can give the precise signs; the
# rewind poll, which every host poll of the interrupt check ends in, so the log test sees each.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE
  -Wl,--wrap=_Z26gte_nclip_native_wide_signiPi -Wl,--wrap=_Z20gte_nclip_exact_signij
  -Wl,--wrap=_Z15psx_rewind_pollP8CPUStatej)
# lockcheck again with one register write translated wrongly, for the lockstep verifier.
find_program(MIPS_NM mipsel-linux-gnu-nm REQUIRED)
set(lw_elf "${CORVANE_GUEST_DIR}/lockcheck.elf")
set(lw_out "${GEN_DIR}/lockcheck_wrong.cpp")
add_custom_command(OUTPUT "${lw_out}"
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/dispatch/recomp_wrong_write.py" ${MIPS_NM}
          $<TARGET_FILE:recomp> "${lw_elf}" main 12 guest_lockcheck_wrong "${lw_out}"
  DEPENDS recomp "${lw_elf}" "${CMAKE_SOURCE_DIR}/tests/dispatch/recomp_wrong_write.py"
  COMMENT "recomp: lockcheck with a wrong register write" VERBATIM)
target_sources(corvane_guest_translations PRIVATE "${lw_out}")
# The random straight-line blocks of test_random_blocks.cpp: the image written by a host
# program from the same generator the test uses, translated as a raw image at its base.
add_executable(random_blocks_gen "${CMAKE_SOURCE_DIR}/tests/dispatch/rblocks/random_blocks_gen.cpp")
target_include_directories(random_blocks_gen PRIVATE "${CMAKE_SOURCE_DIR}")
set(rb_bin "${GEN_DIR}/random_blocks.bin")
set(rb_out "${GEN_DIR}/random_blocks.cpp")
add_custom_command(OUTPUT "${rb_bin}"
  COMMAND random_blocks_gen "${rb_bin}"
  DEPENDS random_blocks_gen
  COMMENT "random blocks image" VERBATIM)
add_custom_command(OUTPUT "${rb_out}"
  COMMAND recomp --format raw --base 0x80010000 --entry 0x80010000 --namespace guest_rblocks -o "${rb_out}" "${rb_bin}"
  DEPENDS recomp "${rb_bin}"
  COMMENT "recomp: random blocks" VERBATIM)
target_sources(corvane_guest_translations PRIVATE "${rb_out}")
