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
# Two programs also in the BIOS flavour (keyed by physical address, found through a
# BIOS dispatch table), so that flavour runs real code too.
foreach(name hello memops)
  corvane_recomp_guest(${name} _bios bios_${name} --bios)
endforeach()
add_library(corvane_guest_translations STATIC ${translations})
target_link_libraries(corvane_guest_translations PUBLIC corvane_deps)
target_compile_options(corvane_guest_translations PRIVATE -O2 -Wno-unused-label -Wno-unused-variable -Wno-unused-but-set-variable)
add_dependencies(corvane_guest_translations guest_programs)
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
