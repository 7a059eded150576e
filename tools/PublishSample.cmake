# cmake -DTOOL=... -DKEY_DIR=... -DSRC=... -DOUT=... -DPACKAGE=... -P PublishSample.cmake
# The key pair is made once per build folder; the set is published afresh each time.
set(private_key ${KEY_DIR}/content.key)
set(public_key ${KEY_DIR}/content_public_key.pem)
if(NOT EXISTS ${private_key})
  file(MAKE_DIRECTORY ${KEY_DIR})
  file(REMOVE ${public_key})
  execute_process(COMMAND ${TOOL} keygen ${private_key} ${public_key} COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
endif()
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${TOOL} publish --key ${private_key} --platform Android --asset-version 1
  --content-version 1 ${SRC} ${OUT} COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
file(MAKE_DIRECTORY ${PACKAGE})
file(COPY_FILE ${public_key} ${PACKAGE}/content_public_key.pem)
