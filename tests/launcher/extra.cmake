# "Tevrin.Mono" modules the launcher and player tests put into package copies:
# <build>/tests/game_modules/<variant>/Tevrin.Mono.dll.
if(COMMAND gamestart_game_module)
  set(GAMESTART_TEST_MODULES ${CMAKE_CURRENT_BINARY_DIR}/game_modules)
  foreach(variant NO_TYPE NOT_IGAMESTART NO_DEFAULT_CONSTRUCTOR POPUP NEVER_FINISHES)
    string(TOLOWER ${variant} dir)
    gamestart_game_module(test_game_${dir} Tevrin.Mono ${GAMESTART_TEST_MODULES}/${dir}
      ${CMAKE_CURRENT_LIST_DIR}/modules/TestGame.cpp)
    target_compile_definitions(test_game_${dir} PRIVATE TEST_GAME_${variant})
    list(APPEND GAMESTART_TEST_MODULE_TARGETS test_game_${dir})
  endforeach()
  # The sample game as a newer build, for the private copy that must win.
  gamestart_game_module(test_game_build2 Tevrin.Mono ${GAMESTART_TEST_MODULES}/build2
    ${PROJECT_SOURCE_DIR}/samples/game/GameApplction.cpp)
  target_compile_definitions(test_game_build2 PRIVATE TEVRIN_MONO_BUILD=2)
  list(APPEND GAMESTART_TEST_MODULE_TARGETS test_game_build2)
  if(TARGET test_launcher)
    add_dependencies(test_launcher sample_package)
  endif()
endif()
