# The libnice table's tests compile against libnice's headers (the runtime links nothing of it).
get_target_property(nice_headers PkgConfig::NICE INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(${CORVANE_TEST_TARGET} PRIVATE ${nice_headers})
