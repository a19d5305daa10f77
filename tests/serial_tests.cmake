# Read by ctest after the GoogleTest lists: tests that measure wall-clock rates run alone, so the
# rest of a parallel run cannot starve them of the processor time their rates are checked against.
foreach(t IN ITEMS
    "HostFrameWindow.FastForwardSkipsEveryOtherPresentAndPacesAtAQuarter"
    "GlInterpTest.SixtyHertzOnAHundredFortyFourHertzTarget"
    "FreezeHeartbeat.ChildFreezingTwiceLeavesOneHardFreezeDumpOfItsSpin"
    # The texture replacement's decode must land within 60 frames; beside a loaded parallel run
    # it may not.
    "RenderThread/HdTextureWindow.TheReplacementShowsAFewFramesAfterTheGameTexture/off  # GetParam() = false"
    "RenderThread/HdTextureWindow.TheReplacementShowsAFewFramesAfterTheGameTexture/on  # GetParam() = true")
  set_tests_properties("${t}" PROPERTIES RUN_SERIAL TRUE)
endforeach()
# psx-run's decode of the pack must land before its guest program ends (no test holds it back, and
# the first draws come before it): the few seconds of its program beside a loaded parallel run may
# not be enough, the minute it takes under the sanitizers is.
if(NOT CORVANE_SANITIZE)
  set_tests_properties("PsxRunTexturePack.TheDiagnosticsCountTheReplacedDraws" PROPERTIES RUN_SERIAL TRUE)
endif()
