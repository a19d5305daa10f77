# Writes the demo disc's game.toml from the demo's own build (cmake -P):
#   -DEXE=demo.exe -DELF=demo.elf -DDISC=demo.cue -DGENERATED=DIR -DOUT=game.toml
# [game] takes the load address, entry, text size and stack from the PS-X EXE's header (the
# words at 0x10, 0x18, 0x1C and 0x30), rounding the text up to whole 4 KiB pages as the loader
# would; [recompiler] names what the translator was given (the ELF, whose symbols seed its
# function search) and where its output went. Paths are absolute: the loader resolves
# relative ones against the source tree, not against this file's folder.
foreach(var EXE ELF DISC GENERATED OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_game_toml: -D${var}=... is required")
  endif()
endforeach()

file(READ "${EXE}" header LIMIT 64 HEX)
string(LENGTH "${header}" header_digits)
if(header_digits LESS 128 OR NOT header MATCHES "^50532d5820455845")
  message(FATAL_ERROR "make_game_toml: ${EXE} is not a PS-X EXE")
endif()

# The little-endian word at byte OFFSET of the header, as 0xXXXXXXXX in OUT_VAR.
function(header_word offset out_var)
  math(EXPR at "${offset} * 2")
  set(word "")
  foreach(i 3 2 1 0)
    math(EXPR pos "${at} + ${i} * 2")
    string(SUBSTRING "${header}" ${pos} 2 byte)
    string(APPEND word "${byte}")
  endforeach()
  string(TOUPPER "${word}" word)
  set(${out_var} "0x${word}" PARENT_SCOPE)
endfunction()

header_word(16 entry_pc)
header_word(24 load_address)
header_word(28 text_bytes)
header_word(48 stack_base)
math(EXPR text_size "(${text_bytes} + 0xFFF) & ~0xFFF" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" text_size "${text_size}")
string(TOUPPER "${text_size}" text_size)
string(LENGTH "${text_size}" digits)
while(digits LESS 8)
  string(PREPEND text_size "0")
  math(EXPR digits "${digits} + 1")
endwhile()
set(text_size "0x${text_size}")
if(text_bytes STREQUAL "0x00000000")
  message(FATAL_ERROR "make_game_toml: ${EXE} has no text")
endif()

# A path as a TOML basic string's body: backslashes and quotes escaped.
function(toml_text var)
  string(REPLACE "\\" "\\\\" text "${${var}}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
foreach(var EXE ELF DISC GENERATED)
  toml_text(${var})
endforeach()

get_filename_component(stem "${ELF}" NAME_WE)
set(stack_line "")
if(NOT stack_base STREQUAL "0x00000000")
  set(stack_line "stack_base = \"${stack_base}\"\n")
endif()

file(WRITE "${OUT}.tmp"
"# The demo disc's game configuration, written by the build from the demo's EXE and ELF.
# corvane --game FILE (scripts/run.sh passes it).

[game]
name = \"Corvane Demo\"
players = 2
exe = \"${EXE}\"
load_address = \"${load_address}\"
entry_pc = \"${entry_pc}\"
text_size = \"${text_size}\"
${stack_line}discs = [\"${DISC}\"]

[recompiler]
seeds = \"${ELF}\"
out_dir = \"${GENERATED}\"
out_stem = \"${stem}\"

[video]
offer_vulkan = true

[runtime]
window_title = \"Corvane Demo\"
")
file(RENAME "${OUT}.tmp" "${OUT}")
