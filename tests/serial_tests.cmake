# Read by ctest after the GoogleTest lists: tests that measure wall-clock rates run alone, so the
# rest of a parallel run cannot starve them of the processor time their rates are checked against.
foreach(t IN ITEMS
    "HostFrameWindow.FastForwardSkipsEveryOtherPresentAndPacesAtAQuarter"
    "GlInterpTest.SixtyHertzOnAHundredFortyFourHertzTarget"
    "FreezeHeartbeat.ChildFreezingTwiceLeavesOneHardFreezeDumpOfItsSpin"
    # The texture replacement's decode must land within 60 frames (psx-run's, which no test
    # holds back, also after the guest's first draws); beside a loaded parallel run it may not.
    "PsxRunTexturePack.TheDiagnosticsCountTheReplacedDraws"
    "RenderThread/HdTextureWindow.TheReplacementShowsAFewFramesAfterTheGameTexture/off  # GetParam() = false"
    "RenderThread/HdTextureWindow.TheReplacementShowsAFewFramesAfterTheGameTexture/on  # GetParam() = true")
  set_tests_properties("${t}" PROPERTIES RUN_SERIAL TRUE)
endforeach()
