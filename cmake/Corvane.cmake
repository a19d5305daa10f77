# Conventions of the build:
# - every source folder is one library corvane_<folder with _ for />, declared by the folder's
#   CMakeLists.txt with corvane_library(USES <folders it may include and call>); a folder
#   without C/C++ sources is an INTERFACE library, so headers alone still have a declared layer;
# - a library links what it declares, except inside the one declared cycle
#   (corvane_link_cycle), whose members reach each other through a single link group;
# - corvane_all links every library, for executables that may use anything;
# - the repository root is the include root ("runtime/core/cpu/cpu_state.h");
# - the declarations are written to build/corvane_layers.json, which the include-layer check
#   (scripts/check_layers.py) reads, so CMake is the one source of truth for them.

# How generated translations compile: they keep labels and variables they may not use, and
# carry line tables only (-g1: profiles and backtraces still name their functions and lines;
# variable tracking over their very long functions cost a sixth of their compile time). In a
# sanitizer build they are left uninstrumented and without debug information: instrumenting
# those functions cost most of that build's time, while every call they make into the runtime
# (memory, devices, the interpreter) still runs through instrumented code.
set(CORVANE_GENERATED_OPTIONS -Wno-unused-label -Wno-unused-variable -Wno-unused-but-set-variable)
if(CORVANE_SANITIZE AND NOT CORVANE_LIBFUZZER)
  list(APPEND CORVANE_GENERATED_OPTIONS -fno-sanitize=all -g0)
else()
  list(APPEND CORVANE_GENERATED_OPTIONS -g1)
endif()

function(corvane_lib_name dir out)
  string(REPLACE "/" "_" name "${dir}")
  set(${out} "corvane_${name}" PARENT_SCOPE)
endfunction()

# corvane_library([SOURCES extra...] [USES folder...]): the library of the calling folder, from
# its own C/C++ sources (sub-folders are libraries of their own) plus any extra (generated)
# sources. USES names the folders whose headers this one may include.
function(corvane_library)
  cmake_parse_arguments(arg "" "" "SOURCES;USES" ${ARGN})
  file(RELATIVE_PATH dir "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  corvane_lib_name(${dir} lib)
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  list(APPEND srcs ${arg_SOURCES})
  if(srcs)
    add_library(${lib} STATIC ${srcs})
    target_link_libraries(${lib} PUBLIC corvane_deps)
  else()
    add_library(${lib} INTERFACE)
    target_link_libraries(${lib} INTERFACE corvane_deps)
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVANE_LIBRARY_DIRS ${dir})
  set_property(GLOBAL PROPERTY CORVANE_USES_${lib} ${arg_USES})
endfunction()

# corvane_link_cycle(folder...): the libraries that call each other in a ring; they link as
# one group, and a library outside the ring that uses one of them links the whole group.
function(corvane_link_cycle)
  set_property(GLOBAL PROPERTY CORVANE_CYCLE_DIRS ${ARGN})
endfunction()

# corvane_add_libraries(folder...): every library folder (one with a CMakeLists.txt) at or under
# each given top-level folder, in path order. C++ sources in a folder without one are an error:
# they would be built by nobody.
macro(corvane_add_libraries)
  foreach(top ${ARGN})
    if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${top}")
      continue()
    endif()
    file(GLOB_RECURSE lists RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/${top}/CMakeLists.txt")
    file(GLOB_RECURSE cpps RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/${top}/*.cpp")
    foreach(cpp ${cpps})
      get_filename_component(d "${cpp}" DIRECTORY)
      if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${d}/CMakeLists.txt")
        message(FATAL_ERROR "${d}/ has C++ sources but no CMakeLists.txt declaring its library")
      endif()
    endforeach()
    list(SORT lists)
    foreach(l ${lists})
      get_filename_component(d "${l}" DIRECTORY)
      add_subdirectory(${d})
    endforeach()
  endforeach()
endmacro()

# Third-party libraries every subsystem may use; all are Debian packages.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
# OpenSSL's headers only: platform/ loads libcrypto at the first hash.
find_package(OpenSSL REQUIRED)
find_package(fmt REQUIRED)
find_package(toml11 REQUIRED)
find_package(nlohmann_json REQUIRED)
add_library(corvane_deps INTERFACE)
target_include_directories(corvane_deps INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(corvane_deps INTERFACE
  Threads::Threads ZLIB::ZLIB PkgConfig::LZMA PkgConfig::ZSTD PkgConfig::FLAC
  fmt::fmt toml11::toml11 nlohmann_json::nlohmann_json ${CMAKE_DL_LIBS})

# Links every library as declared, makes the cycle's group and corvane_all, and writes the
# declarations for the include-layer check. CORVANE_LIBRARIES lists the static libraries.
function(corvane_finish_libraries)
  get_property(_dirs GLOBAL PROPERTY CORVANE_LIBRARY_DIRS)
  get_property(_cycle GLOBAL PROPERTY CORVANE_CYCLE_DIRS)
  set(CORVANE_LIBRARIES "")
  set(_group "")
  set(_outside "")
  set(_json "")
  set(_above "")  # outside the cycle, using it
  set(_below "")  # outside the cycle, used by it
  foreach(_dir ${_cycle})
    if(NOT _dir IN_LIST _dirs)
      message(FATAL_ERROR "corvane_link_cycle: ${_dir} is not a library folder")
    endif()
  endforeach()
  foreach(_dir ${_dirs})
    corvane_lib_name(${_dir} _lib)
    get_target_property(_type ${_lib} TYPE)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND CORVANE_LIBRARIES ${_lib})
      if(_dir IN_LIST _cycle)
        list(APPEND _group ${_lib})
      else()
        list(APPEND _outside ${_lib})
      endif()
    endif()
    set(_scope PUBLIC)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      set(_scope INTERFACE)
    endif()
    get_property(_uses GLOBAL PROPERTY CORVANE_USES_${_lib})
    set(_quoted "")
    foreach(_use ${_uses})
      if(NOT _use IN_LIST _dirs)
        message(FATAL_ERROR "${_dir}/CMakeLists.txt: USES ${_use}, which is not a library folder")
      endif()
      string(APPEND _quoted "\"${_use}\", ")
      corvane_lib_name(${_use} _used)
      if(NOT _use IN_LIST _cycle)
        target_link_libraries(${_lib} ${_scope} ${_used})
        if(_dir IN_LIST _cycle)
          list(APPEND _below ${_use})
        endif()
      elseif(NOT _dir IN_LIST _cycle)
        target_link_libraries(${_lib} ${_scope} corvane_cycle)
        list(APPEND _above ${_dir})
      endif()
    endforeach()
    string(REGEX REPLACE ", $" "" _quoted "${_quoted}")
    string(APPEND _json "    \"${_dir}\": [${_quoted}],\n")
  endforeach()
  foreach(_dir ${_above})
    if(_dir IN_LIST _below)
      message(FATAL_ERROR "${_dir} uses the cycle and the cycle uses it: name it in corvane_link_cycle")
    endif()
  endforeach()
  add_library(corvane_cycle INTERFACE)
  if(_group)
    string(REPLACE ";" "," _group "${_group}")
    target_link_libraries(corvane_cycle INTERFACE "$<LINK_GROUP:RESCAN,${_group}>")
  endif()
  add_library(corvane_all INTERFACE)
  target_link_libraries(corvane_all INTERFACE corvane_cycle ${_outside} corvane_deps)
  string(REGEX REPLACE ",\n$" "\n" _json "${_json}")
  set(_cycle_json "")
  if(_cycle)
    string(REPLACE ";" "\", \"" _cycle_json "\"${_cycle}\"")
  endif()
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/corvane_layers.json"
    CONTENT "{\n  \"cycle\": [@_cycle_json@],\n  \"uses\": {\n${_json}  }\n}\n" @ONLY)
  set(CORVANE_LIBRARIES ${CORVANE_LIBRARIES} PARENT_SCOPE)
endfunction()

# corvane_game_translation(TARGET ELF): translates the guest program ELF with tools/recomp
# (no namespace, so the translation installs itself as the game's tables at start-up) and
# links it into TARGET. One object library per ELF (corvane_game_NAME), compiled once for
# every target that links it. CORVANE_GAME_ELF does this for the programs; tests and
# benchmarks for their own runners.
function(corvane_game_translation target elf)
  get_filename_component(name "${elf}" NAME_WE)
  string(MAKE_C_IDENTIFIER "${name}" name)
  set(lib corvane_game_${name})
  if(NOT TARGET ${lib})
    set(out "${CMAKE_BINARY_DIR}/generated/game/${name}.cpp")
    add_custom_command(OUTPUT "${out}"
      COMMAND recomp -o "${out}" "${elf}"
      DEPENDS recomp "${elf}"
      COMMENT "recomp: the game translation ${name}" VERBATIM)
    add_library(${lib} OBJECT "${out}")
    target_link_libraries(${lib} PRIVATE corvane_deps)
    target_compile_options(${lib} PRIVATE ${CORVANE_GENERATED_OPTIONS})
  endif()
  target_link_libraries(${target} PRIVATE ${lib})
endfunction()

# corvane_link_builtin_plugins(TARGET): the built-in plugins (mods/builtin) linked into TARGET
# although nothing calls their registrations.
function(corvane_link_builtin_plugins target)
  foreach(sym ${CORVANE_BUILTIN_PLUGIN_SYMBOLS})
    target_link_options(${target} PRIVATE "LINKER:--undefined=${sym}")
  endforeach()
endfunction()

# corvane_link_game_features(TARGET): the game feature plugins (game/features) linked into
# TARGET although nothing calls their registrations.
function(corvane_link_game_features target)
  foreach(sym ${CORVANE_GAME_FEATURE_SYMBOLS})
    target_link_options(${target} PRIVATE "LINKER:--undefined=${sym}")
  endforeach()
endfunction()

# corvane_link_game_coop(TARGET): the co-op plugins, the variant cheats and the damage
# multiplier (game/coop) linked into TARGET although nothing calls their registrations.
function(corvane_link_game_coop target)
  foreach(sym ${CORVANE_GAME_COOP_SYMBOLS})
    target_link_options(${target} PRIVATE "LINKER:--undefined=${sym}")
  endforeach()
endfunction()
