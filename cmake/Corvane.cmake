# Conventions of the build:
# - every subsystem folder becomes a static library corvane_<folder with _ for />, from all its
#   C/C++ sources, unless the folder has its own CMakeLists.txt;
# - corvane_all links every such library as one group, so subsystems may call each other freely;
# - the repository root is the include root ("runtime/core/cpu_state.h").

set(CORVANE_LIBRARIES "")

function(corvane_lib_name dir out)
  string(REPLACE "/" "_" name "${dir}")
  set(${out} "corvane_${name}" PARENT_SCOPE)
endfunction()

macro(corvane_add_libraries)
  foreach(dir ${ARGN})
    set(abs "${CMAKE_SOURCE_DIR}/${dir}")
    if(EXISTS "${abs}/CMakeLists.txt")
      add_subdirectory(${dir})
      corvane_lib_name(${dir} lib)
      if(TARGET ${lib})
        list(APPEND CORVANE_LIBRARIES ${lib})
      endif()
    elseif(IS_DIRECTORY "${abs}")
      file(GLOB srcs CONFIGURE_DEPENDS "${abs}/*.cpp" "${abs}/*.c")
      if(srcs)
        corvane_lib_name(${dir} lib)
        add_library(${lib} STATIC ${srcs})
        target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(${lib} PUBLIC corvane_deps)
        list(APPEND CORVANE_LIBRARIES ${lib})
      endif()
    endif()
  endforeach()
endmacro()

# Third-party libraries every subsystem may use; all are Debian packages.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
find_package(OpenSSL REQUIRED)
find_package(fmt REQUIRED)
find_package(toml11 REQUIRED)
find_package(nlohmann_json REQUIRED)
add_library(corvane_deps INTERFACE)
target_include_directories(corvane_deps INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(corvane_deps INTERFACE
  Threads::Threads ZLIB::ZLIB PkgConfig::LZMA PkgConfig::ZSTD PkgConfig::FLAC
  OpenSSL::Crypto fmt::fmt toml11::toml11 nlohmann_json::nlohmann_json ${CMAKE_DL_LIBS})

macro(corvane_finish_libraries)
  add_library(corvane_all INTERFACE)
  if(CORVANE_LIBRARIES)
    string(REPLACE ";" "," group "${CORVANE_LIBRARIES}")
    target_link_libraries(corvane_all INTERFACE "$<LINK_GROUP:RESCAN,${group}>" corvane_deps)
  else()
    target_link_libraries(corvane_all INTERFACE corvane_deps)
  endif()
endmacro()
