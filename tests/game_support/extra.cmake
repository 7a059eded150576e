# The debug overlay's log handler stays in the log hook for the rest of the
# process, so its tests live in a program of their own.
add_executable(test_debug_overlay ${CMAKE_CURRENT_SOURCE_DIR}/game_support/debug_overlay/DebugRootMonoTest.cpp)
target_link_libraries(test_debug_overlay PRIVATE gamestart_test_support GTest::gmock_main)
gamestart_warnings(test_debug_overlay)
gtest_discover_tests(test_debug_overlay DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
