# The long tests with their seconds on a loaded machine (the larger of the normal and the
# sanitizer run). A fresh build tree has no timings of its own, so ctest would start these in
# list order, many of them last, and the run would end waiting on them alone; with a cost they
# start first and overlap the thousands of short tests. Read twice: at configure time for the
# tests added here (before they exist ctest would drop the property) and by ctest for the
# GoogleTest names, which exist only then (a name the tree lacks is ignored).
set(corvane_test_costs
  "netplay_play_rollback=525"
  "netplay_play_rollback_netns=420"
  "netplay_play_netns=135"
  "netplay_play_sync=95"
  "netplay_play_nopeer=90"
  "netplay_lib_session_ice=90"
  "netplay_lib_sched_netns=77"
  "netplay_lobby_advertise_netns=61"
  "netplay_play_play=49"
  "netplay_session_rb_peer_garbage=35"
  "netplay_session_rb_peer_lead=35"
  "netplay_session_rb_peer_fork=35"
  "netplay_session_rb_peer_duel=40"
  "netplay_coop_title=150"
  "netplay_coop_split=130"
  "Both/RbReplay.EveryReplayedTickGivesTheDigestsItGaveLive/interpreted  # GetParam() = false=120"
  "Both/RbReplay.EveryReplayedTickGivesTheDigestsItGaveLive/translated  # GetParam() = true=50"
  "NetplayWindow.ASavedSignInThatTakesLongAndTheRetry=54"
  "netplay_lib_probe_netns=37"
  "netplay_lib_session_netns=37"
  "netplay_lobby_server=39"
  "DebugServerSocket.TimeOutThenTheNextRequestGetsItsOwnReply=31"
  "netplay_lib_host_router_netns=30"
  "RuntimeUiImgui.TouchLayoutScalesWithTheDisplay=39"
  "netplay_lib_account_server=28"
  "sound_disk_driver=23"
  "netplay_lan_lobby_netns=95"
  "netplay_lobby_room_netns=23"
  "BiosModule.StaleCacheIsRebuiltIntoAModuleThatRunsAGuestProgram=22"
  "LobbyWindow.RowDragsMoveSwapOrDoNothingByRole=25"
  "BootVulkan.DemoDiscPlaysInAVulkanWindowAndFallsBackWithoutADriver=29"
  "debug_client_end_to_end=16"
  "netplay_lib_netns_beacons=15"
  "startup_rematch_valgrind=13"
  "cdrom_guest_discs=12"
  "ArchiveInstall.EveryArchiveInstallsAsUnzipExtractsItOrIsRefusedWithItsMessage=13"
  "HostFrameWindow.SixHundredFramesTakeSixHundredPeriods=11"
  "LauncherFrame.ARealClickAndTheRoomFollow=13"
  "netplay_lib_netns_lab=10"
  "RuntimeUiImgui.PadLayoutClicksReachTheHostThroughTheMenu=13"
  "RuntimeUiImgui.InlineTextCommitsOnEnterOnly=13"
  "FreezeHeartbeat.ChildFreezingTwiceLeavesOneHardFreezeDumpOfItsSpin=11"
  "RbPrimsModel.EpisodeObjectAndQuorumAgreeWithTheModel=12"
  "ArchiveInstall.KilledInstallsLeaveTheVersionAbsentOrComplete=23"
  "LauncherRoundTrip.ClosingTheWindowEndsTheRunAndSaves=34"
  "TextureImageTest.LargestImageWithinTheBudgetDecodes=10"
  "NetplayWindow.BrowserJoinButtonsOnlineListAndFooter=13"
  "LauncherDecision.WhenTheLauncherShows=45"
  "VelkMedia.EveryBrokenContractIsOneHaltWithItsCause=22"
  "LauncherRoundTrip.SettingsBackAChoiceAndPlayBootTheDisc=18"
  "LauncherFrame.EveryPageButtonLeadsWhereTheTableSays=10"
  "LobbyBios.RuleAgreesWithAPythonModel=13"
  "StateFileCrash.KilledWhileSavingLeavesOneWholeSavedText=70"
  "PsxRunTexturePack.TheDiagnosticsCountTheReplacedDraws=53"
  "FramePresent.GuestFrameReachesTheWindowPlacedAsDrawn=11"
  "FolderTextureTracking.SnapshotBudgetAndRecordLimit=48"
  "VkStartup.EveryRequiredEntryPointMissingGivesItsLineAndNothingLeft=11"
  "StartupLaunch.BiosChoice=15"
  "StartupLaunch.DiscResolution=14"
  "StartupLaunch.EveryBootTestsItsDisc=31"
  "Inflate.ZlibStreamsComeBackAtTheirSizeOnly=18"
  "BuiltinPlugins.PackagesSelectingThemGiveTheirEffects=12"
  "VelkMovies.PackValidation=30"
  "DebugSio.ATraceReplyPast64MiBIsRefusedWhole=15"
  "SnapshotContainer.CraftedFilesAreRefusedBeforeAnythingIsApplied=20"
  "SavestateGuest.RewindToTheThirdNewestDropsTheTwoNewer=11"
  "PlatMemmap.FindsTextInElfBytesAndRefusesDamage=43"
  "ManifestPatches.EveryRowGivesItsPackageOrMessage=10"
)
foreach(entry IN LISTS corvane_test_costs)
  string(REGEX MATCH "^(.*)=([0-9]+)$" _ "${entry}")
  if(NOT PROJECT_NAME)
    set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES COST "${CMAKE_MATCH_2}")
  elseif(TEST "${CMAKE_MATCH_1}")
    set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES COST "${CMAKE_MATCH_2}")
  endif()
endforeach()
