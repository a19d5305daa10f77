# The record layout test compiles a program over the interface header with the build's own C
# and C++ compilers.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_C_COMPILER="${CMAKE_C_COMPILER}" CORVANE_CXX_COMPILER="${CMAKE_CXX_COMPILER}")
