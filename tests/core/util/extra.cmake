# A switch name that is not a row of the switch table, or a row of another kind, must not
# compile: each case is compiled alone and the test passes on the checker's own message.
foreach(kind unknown_name other_kind)
  if(kind STREQUAL "unknown_name")
    set(call "psx_switch_on(\"PSX_NO_SUCH_SWITCH\")")
    set(message "no such switch in k_psx_switches")
  else()
    set(call "int(psx_switch_on(\"PSX_RECURSION_LIMIT\"))")
    set(message "the switch is of another kind")
  endif()
  set(src "${CMAKE_CURRENT_BINARY_DIR}/switch_name_${kind}.cpp")
  file(WRITE "${src}" "#include \"runtime/core/util/psx_switches.h\"\nint f() { return ${call}; }\n")
  add_test(NAME switch_name_refused_${kind}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -I${CMAKE_SOURCE_DIR} "${src}")
  set_tests_properties(switch_name_refused_${kind} PROPERTIES PASS_REGULAR_EXPRESSION "${message}")
endforeach()
# OpenSSL as the tests' reference digest (the runtime loads libcrypto itself, unlinked).
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE OpenSSL::Crypto)
