# The CD-ROM tests read the shared test discs (tests/media/disc's extra.cmake) and this
# folder's discs, made at build time by make_cdrom_discs.py: a data disc that boots the
# cdrom_drive guest program (BIN/cue with a sox-made audio track, .iso, CHD), two discs the
# BIOS cannot boot, and an XA disc with the Python model's frames for its cases. Two
# end-to-end checks run psx-run on them.
set(cdrom_disc_dir "${CMAKE_BINARY_DIR}/cdrom_discs")
add_custom_command(
  OUTPUT "${cdrom_disc_dir}/stamp"
  COMMAND ${Python3_EXECUTABLE} "${dir}/make_cdrom_discs.py" $<TARGET_FILE:disc_mkraw>
          "${CORVANE_GUEST_DIR}/cdrom_drive.exe" "${CORVANE_GUEST_DIR}/xa_play.exe" "${cdrom_disc_dir}"
  COMMAND ${CMAKE_COMMAND} -E touch "${cdrom_disc_dir}/stamp"
  DEPENDS "${dir}/make_cdrom_discs.py" "${dir}/xa_encode.py" "${dir}/xa_model.py" disc_mkraw guest_programs
          "${CORVANE_GUEST_DIR}/cdrom_drive.exe" "${CORVANE_GUEST_DIR}/xa_play.exe"
  COMMENT "Building the CD-ROM test discs"
  VERBATIM)
add_custom_target(cdrom_discs DEPENDS "${cdrom_disc_dir}/stamp")
add_dependencies(${CORVANE_TEST_TARGET} test_discs cdrom_discs psx-run)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_TEST_DISC_DIR="${CMAKE_BINARY_DIR}/test_discs" CDROM_DISC_DIR="${cdrom_disc_dir}")

add_test(NAME cdrom_guest_discs
  COMMAND ${Python3_EXECUTABLE} "${dir}/cdrom_guest_check.py" $<TARGET_FILE:psx-run> "${cdrom_disc_dir}"
          "${CORVANE_GUEST_DIR}/cdrom_drive.exe")
add_test(NAME cdrom_xa_wav
  COMMAND ${Python3_EXECUTABLE} "${dir}/xa_wav_check.py" $<TARGET_FILE:psx-run> "${cdrom_disc_dir}"
          "${CMAKE_BINARY_DIR}/cdrom_xa_wav")
