# The classes and the screen on the screen fixture, once per backend, with the built conduit,
# the HotSync Manager and generated handhelds; and the setup editors' changes reaching a
# handheld at its next HotSync.
if(TARNWICK_TESTS)
  tarnwick_test(setup_handhelds_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/HandheldScreenFixture.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/clsPalmUsersTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/frmOPInstallTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/SetupScreenTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/SetupHotSyncTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/PlateListHotSyncTest.cpp
    LIBS tw_setup tw_processes tw_hotsync tw_handheld_gen tw_screen_fixture tw_qt_test_main)
  add_dependencies(setup_handhelds_tests TarnwickCNodbc hotsync TarnwickDT VersionProbe)
endif()
