# The fixture of the Python tests: a new virtual environment with the
# module's wheel installed from the file alone, as a user would.
#   cmake -DSETTINGS=<settings.cmake> -DPYTHON=<python3> -DWHEEL=<wheel>
#         -DVENV=<directory> -P make_venv.cmake
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/package/package_test.cmake)

file(REMOVE_RECURSE ${VENV})
run("python3 -m venv" ${PYTHON} -m venv ${VENV})
run("pip install ${WHEEL}" ${VENV}/bin/python -m pip install --no-index --no-deps
    --disable-pip-version-check ${WHEEL})
message(STATUS "${VENV}: gmem installed from ${WHEEL}")
