# The end-to-end tests run the built player on the sample package and the test modules.
if(TARGET test_player AND TARGET gamestart_player)
  add_dependencies(test_player gamestart_player sample_package ${GAMESTART_TEST_MODULE_TARGETS})
  target_compile_definitions(test_player PRIVATE
    GAMESTART_PLAYER_EXE="$<TARGET_FILE:gamestart_player>"
    GAMESTART_PACKAGE_DIR="${GAMESTART_PACKAGE_DIR}"
    GAMESTART_TEST_MODULES="${GAMESTART_TEST_MODULES}")
endif()
if(TARGET test_player AND TARGET gamestart_player_parts)
  target_link_libraries(test_player PRIVATE gamestart_player_parts)
endif()
if(TARGET test_player)
  target_link_libraries(test_player PRIVATE util)  # forkpty
endif()
