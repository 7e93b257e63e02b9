# Builds the usage guide's example in another language (docs/usage.md,
# "From other languages") against the installed tree the way its users
# would, and runs it beside a C holder (beside_holder.py):
#   cmake -DSETTINGS=<settings.cmake> -DNAME=<name> -DREADME=<usage.md>
#         -DEXAMPLE=<rust|go|csharp|java|pascal> <its tools> -P example_test.cmake
# with the tools -DCARGO=, -DGO=, -DMCS= -DMONO=, -DJAVAC= -DJAVA= -DJNA=<jna.jar>,
# -DFPC=. For rust, the crate's own tests (bindings/rust) run first. The
# programs run with only what libgmem1 installs on their library path: the
# library under its soname, no libgmem.so.
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/package/package_test.cmake)
include(${GMEM_SOURCE_DIR}/tests/package/readme_examples.cmake)

set(directory ${GMEM_WORK_DIR}/${NAME})
file(REMOVE_RECURSE ${directory})
set(source ${directory}/source)
readme_example(${README} ${EXAMPLE} ${source})
set(build ${directory}/build)
file(MAKE_DIRECTORY ${build})
set(library_dir ${GMEM_PREFIX}/${GMEM_LIBDIR})

# The holder, built as the Python and JavaScript tests build theirs; this
# also leaves PKG_CONFIG_LIBDIR naming the installed tree for the builds.
compile_with_pkg_config(${GMEM_C_COMPILER} "${GMEM_C_FLAGS}" "--cflags --libs"
                        ${GMEM_SOURCE_DIR}/tests/python/holder.c ${build}/holder)
set(runtime_dir ${directory}/runtime)
file(GLOB runtime ${library_dir}/libgmem.so.*)
file(COPY ${runtime} DESTINATION ${runtime_dir})
set(ENV{LD_LIBRARY_PATH} ${runtime_dir})

if(EXAMPLE STREQUAL "rust")
  # The application of the guide: its Cargo.toml names the crate at
  # ../gmem/bindings/rust, as if gmem's sources were beside it.
  set(crate ${directory}/gmem/bindings/rust)
  file(COPY ${GMEM_SOURCE_DIR}/bindings/rust/Cargo.toml ${GMEM_SOURCE_DIR}/bindings/rust/build.rs
            ${GMEM_SOURCE_DIR}/bindings/rust/src DESTINATION ${crate})
  set(app ${directory}/app)
  file(COPY ${source}/Cargo.toml DESTINATION ${app})
  file(COPY ${source}/main.rs DESTINATION ${app}/src)
  set(ENV{CARGO_TARGET_DIR} ${build}/target)
  run("cargo test of the crate" ${CARGO} test --offline --manifest-path ${crate}/Cargo.toml)
  run("building the Rust example" ${CARGO} build --offline --manifest-path ${app}/Cargo.toml)
  set(command ${build}/target/debug/app)
elseif(EXAMPLE STREQUAL "go")
  set(ENV{GOCACHE} ${build}/go-cache)
  set(ENV{GOPATH} ${build}/go-path)
  set(ENV{CGO_ENABLED} 1)
  run("building the Go example" ${GO} build -o ${build}/app ${source}/app.go)
  set(command ${build}/app)
elseif(EXAMPLE STREQUAL "csharp")
  run("compiling the C# example" ${MCS} -out:${build}/app.exe ${source}/app.cs)
  file(COPY ${source}/app.exe.config DESTINATION ${build})
  set(command ${MONO} ${build}/app.exe)
elseif(EXAMPLE STREQUAL "java")
  run("compiling the Java example" ${JAVAC} -cp ${JNA} -d ${build} ${source}/App.java)
  set(command ${JAVA} -cp ${JNA}:${build} App)
elseif(EXAMPLE STREQUAL "pascal")
  file(MAKE_DIRECTORY ${build}/units)
  run("compiling the Pascal example" ${FPC} -Fl${library_dir} -FE${build} -FU${build}/units
      ${source}/app.pas)
  set(command ${build}/app)
else()
  message(FATAL_ERROR "EXAMPLE=${EXAMPLE}: not rust, go, csharp, java or pascal")
endif()

execute_process(COMMAND ${GMEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/beside_holder.py
                        ${build}/holder ${source}/output -- ${command}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the ${EXAMPLE} example beside a holder failed (${status}):\n${output}")
endif()
message(STATUS "the ${EXAMPLE} example beside a holder:\n${output}")
