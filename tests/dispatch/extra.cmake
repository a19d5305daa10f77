# Translates every guest test program with tools/recomp (namespace guest_<name>) into
# ${CMAKE_BINARY_DIR}/generated/guest/, compiles the translations into one library and
# links it into this test; the benchmark links the same library.
set(GEN_DIR "${CMAKE_BINARY_DIR}/generated/guest")
file(MAKE_DIRECTORY "${GEN_DIR}")
file(GLOB guest_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/guest/*.c" "${CMAKE_SOURCE_DIR}/tests/guest/*.S")
set(translations "")
foreach(src ${guest_srcs})
  get_filename_component(name "${src}" NAME_WE)
  set(elf "${CORVANE_GUEST_DIR}/${name}.elf")
  set(out "${GEN_DIR}/${name}.cpp")
  add_custom_command(OUTPUT "${out}"
    COMMAND recomp --namespace guest_${name} -o "${out}" "${elf}"
    DEPENDS recomp "${elf}"
    COMMENT "recomp: ${name}" VERBATIM)
  list(APPEND translations "${out}")
endforeach()
# Two programs also in the BIOS flavour (keyed by physical address, found through a
# BIOS dispatch table), so that flavour runs real code too.
foreach(name hello memops)
  set(elf "${CORVANE_GUEST_DIR}/${name}.elf")
  set(out "${GEN_DIR}/${name}_bios.cpp")
  add_custom_command(OUTPUT "${out}"
    COMMAND recomp --bios --namespace bios_${name} -o "${out}" "${elf}"
    DEPENDS recomp "${elf}"
    COMMENT "recomp: ${name} (BIOS flavour)" VERBATIM)
  list(APPEND translations "${out}")
endforeach()
add_library(corvane_guest_translations STATIC ${translations})
target_link_libraries(corvane_guest_translations PUBLIC corvane_deps)
target_compile_options(corvane_guest_translations PRIVATE -O2 -Wno-unused-label -Wno-unused-variable -Wno-unused-but-set-variable)
add_dependencies(corvane_guest_translations guest_programs)
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
