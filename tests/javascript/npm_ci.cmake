# The fixture of the JavaScript tests: the package's files copied to a
# directory of their own, and its dependencies installed there by
# `npm ci` from package-lock.json, as on a fresh machine. No install
# scripts run: koffi's binary comes in its platform's package.
#   cmake -DSETTINGS=<settings.cmake> -DNPM=<npm> -DPACKAGE_DIR=<javascript/>
#         -DCOPY=<directory> -P npm_ci.cmake
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/consumers/package_test.cmake)

file(REMOVE_RECURSE ${COPY})
file(MAKE_DIRECTORY ${COPY})
file(COPY ${PACKAGE_DIR}/package.json ${PACKAGE_DIR}/package-lock.json ${PACKAGE_DIR}/index.js
     ${PACKAGE_DIR}/index.d.ts DESTINATION ${COPY})
execute_process(COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund
                WORKING_DIRECTORY ${COPY} RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci failed (${status}):\n${output}")
endif()
message(STATUS "${COPY}: npm ci\n${output}")
