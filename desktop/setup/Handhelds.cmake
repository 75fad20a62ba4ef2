# The handheld administration: the handheld units screen (mode 17, frmOPInstall) and its
# Palm Desktop user, installer and file version classes, joined to the program's table of
# mode forms through AddHandheldScreens.
add_library(tw_setup_handhelds STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clsFileVersion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clsInstaller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clsPalmUsers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmOPInstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HandheldScreens.cpp
)
target_include_directories(tw_setup_handhelds PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tw_setup_handhelds PUBLIC tw_shell tw_palm)
target_link_libraries(TarnwickDT PRIVATE tw_setup_handhelds)

# The classes and the screen on the screen fixture, once per backend, with the built conduit,
# the HotSync Manager and generated handhelds.
if(TARNWICK_TESTS)
  tarnwick_test(setup_handhelds_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/HandheldScreenFixture.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/clsPalmUsersTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/frmOPInstallTest.cpp
    LIBS tw_setup_handhelds tw_hotsync tw_handheld_gen tw_screen_fixture tw_qt_test_main)
  add_dependencies(setup_handhelds_tests TarnwickCNodbc hotsync TarnwickDT VersionProbe)
endif()
