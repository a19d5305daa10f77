# Read by ctest after the GoogleTest lists: tests that measure wall-clock rates run alone, so the
# rest of a parallel run cannot starve them of the processor time their rates are checked against.
foreach(t IN ITEMS
    "HostFrameWindow.FastForwardSkipsEveryOtherPresentAndPacesAtAQuarter"
    "GlInterpTest.SixtyHertzOnAHundredFortyFourHertzTarget"
    "FreezeHeartbeat.ChildFreezingTwiceLeavesOneHardFreezeDumpOfItsSpin")
  set_tests_properties("${t}" PROPERTIES RUN_SERIAL TRUE)
endforeach()
