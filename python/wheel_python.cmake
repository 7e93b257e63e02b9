# gmem_python_has_wheel_tools(<python> <result>): whether <python> has the
# modules that build the wheel (build, setuptools, venv, wheel). Python
# runs isolated (-I: no current directory, PYTHONPATH or user site on
# sys.path), so that a directory named like a module where CMake runs (the
# source tree's build/, say) cannot stand in for it.
function(gmem_python_has_wheel_tools python result)
  execute_process(COMMAND ${python} -I -c "import build, setuptools, venv, wheel"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
  endif()
endfunction()
