# The fixture of the Python tests: a new virtual environment with the
# module's wheel installed from the file alone, as a user would (pip
# refuses a wheel whose platform tag this machine does not meet).
#   cmake -DSETTINGS=<settings.cmake> -DPYTHON=<python3> -DWHEEL_DIR=<dir>
#         -DVENV=<directory> -P make_venv.cmake
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/consumers/package_test.cmake)

file(GLOB WHEEL ${WHEEL_DIR}/*.whl)
list(LENGTH WHEEL count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${WHEEL_DIR}: expected one wheel, found: ${WHEEL}")
endif()

file(REMOVE_RECURSE ${VENV})
run("python3 -m venv" ${PYTHON} -m venv ${VENV})
run("pip install ${WHEEL}" ${VENV}/bin/python -m pip install --no-index --no-deps
    --disable-pip-version-check ${WHEEL})
message(STATUS "${VENV}: gmem installed from ${WHEEL}")
