# The decoder sweep's input: the disassembly (without aliases) of every guest program
# and of sweep.S, which lists every instruction form the assembler emits for the R3000A.
find_program(MIPS_OBJDUMP mipsel-linux-gnu-objdump REQUIRED)
find_program(MIPS_AS mipsel-linux-gnu-as REQUIRED)
set(sweep_obj "${CMAKE_CURRENT_BINARY_DIR}/interp_sweep.o")
set(sweep_list "${CMAKE_CURRENT_BINARY_DIR}/interp_sweep.txt")
file(GLOB guest_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/guest/*.c" "${CMAKE_SOURCE_DIR}/tests/guest/*.S")
set(elfs "")
foreach(src ${guest_srcs})
  get_filename_component(name "${src}" NAME_WE)
  list(APPEND elfs "${CORVANE_GUEST_DIR}/${name}.elf")
endforeach()
add_custom_command(OUTPUT "${sweep_list}"
  COMMAND ${MIPS_AS} -march=r3000 -mhard-float -o "${sweep_obj}" "${CMAKE_SOURCE_DIR}/tests/dispatch/interp/sweep.S"
  COMMAND ${MIPS_OBJDUMP} -d -M no-aliases ${sweep_obj} ${elfs} > ${sweep_list}
  DEPENDS "${CMAKE_SOURCE_DIR}/tests/dispatch/interp/sweep.S" ${elfs}
  COMMENT "decoder sweep listing")
add_custom_target(interp_sweep_list DEPENDS "${sweep_list}")
add_dependencies(${CORVANE_TEST_TARGET} interp_sweep_list)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_SWEEP_LIST="${sweep_list}")
