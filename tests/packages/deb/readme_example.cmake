# Writes the files of one of README.md's examples into a directory:
#   cmake -DREADME=<README.md> -DEXAMPLE=<name> -DDIR=<directory> -P readme_example.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../consumers/readme_examples.cmake)
readme_example(${README} ${EXAMPLE} ${DIR})
