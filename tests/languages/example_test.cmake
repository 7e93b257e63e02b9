# Builds the usage guide's example in another language (docs/usage.md,
# "From other languages") against the installed tree the way its users
# would, and runs it beside a C holder (beside_holder.py):
#   cmake -DSETTINGS=<settings.cmake> -DNAME=<name> -DREADME=<usage.md>
#         -DEXAMPLE=<rust|go|csharp|java|pascal> <its tools> -P example_test.cmake
# with the tools -DCARGO=, -DGO=, -DMCS= -DMONO=, -DJAVAC= -DJAVA= -DJNA=<jna.jar>,
# -DFPC= (and -DFPC_RTL_SOURCE= for Windows), and -DPYTHON= for the
# driver when the build's settings have no Python. For rust, the crate's
# own tests (bindings/rust) run first. On Linux the programs run with only
# what libgmem1 installs on their library path: the library under its
# soname, no libgmem.so. On Windows (go, and pascal for win64) they run
# under Wine with gmem.dll beside them; go then takes -DGOARCH=.
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/consumers/package_test.cmake)
include(${GMEM_SOURCE_DIR}/tests/consumers/readme_examples.cmake)

set(directory ${GMEM_WORK_DIR}/${NAME})
file(REMOVE_RECURSE ${directory})
set(source ${directory}/source)
readme_example(${README} ${EXAMPLE} ${source})
set(build ${directory}/build)
file(MAKE_DIRECTORY ${build})
set(library_dir ${GMEM_PREFIX}/${GMEM_LIBDIR})

if(NOT PYTHON)
  set(PYTHON ${GMEM_PYTHON})
endif()
# The holder, built as the Python and JavaScript tests build theirs; this
# also leaves PKG_CONFIG_LIBDIR naming the installed tree for the builds.
set(holder ${build}/holder${GMEM_EXECUTABLE_SUFFIX})
compile_with_pkg_config(${GMEM_C_COMPILER} "${GMEM_C_FLAGS}" "--cflags --libs"
                        ${GMEM_SOURCE_DIR}/tests/python/holder.c ${holder})
set(driver_options "")
if(GMEM_WINDOWS)
  use_installed_library(${build})
  set(driver_options --emulator ${GMEM_EMULATOR})
else()
  set(runtime_dir ${directory}/runtime)
  file(GLOB runtime ${library_dir}/libgmem.so.*)
  file(COPY ${runtime} DESTINATION ${runtime_dir})
  set(ENV{LD_LIBRARY_PATH} ${runtime_dir})
endif()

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
  set(ENV{CC} ${GMEM_C_COMPILER})
  if(GMEM_WINDOWS)
    set(ENV{GOOS} windows)
    set(ENV{GOARCH} ${GOARCH})
  endif()
  set(command ${build}/app${GMEM_EXECUTABLE_SUFFIX})
  run("building the Go example" ${GO} build -o ${command} ${source}/app.go)
elseif(EXAMPLE STREQUAL "csharp")
  run("compiling the C# example" ${MCS} -out:${build}/app.exe ${source}/app.cs)
  file(COPY ${source}/app.exe.config DESTINATION ${build})
  set(command ${MONO} ${build}/app.exe)
elseif(EXAMPLE STREQUAL "java")
  run("compiling the Java example" ${JAVAC} -cp ${JNA} -d ${build} ${source}/App.java)
  set(command ${JAVA} -cp ${JNA}:${build} App)
elseif(EXAMPLE STREQUAL "pascal")
  set(units ${build}/units)
  file(MAKE_DIRECTORY ${units})
  if(GMEM_WINDOWS)
    # Debian's FreePascal brings no units for Windows: the three that every
    # win64 program takes are built from Debian's sources of its run-time
    # library, as its own build makes them.
    set(rtl ${FPC_RTL_SOURCE})
    set(target -n -Twin64 -Px86_64 -FE${units} -FU${units} -Fu${units})
    set(rtl_paths -Fi${rtl}/win64 -Fi${rtl}/inc -Fi${rtl}/x86_64 -Fi${rtl}/win -Fu${rtl}/inc -Fu${rtl}/win)
    run("building the win64 system unit" ${FPC} ${target} ${rtl_paths} -Us -Sg ${rtl}/win64/system.pp)
    foreach(unit win64/sysinit.pp inc/fpintres.pp)
      run("building ${unit} for win64" ${FPC} ${target} ${rtl_paths} ${rtl}/${unit})
    endforeach()
    run("compiling the Pascal example for win64" ${FPC} ${target} -FE${build} ${source}/app.pas)
    set(command ${build}/app.exe)
  else()
    run("compiling the Pascal example" ${FPC} -Fl${library_dir} -FE${build} -FU${units}
        ${source}/app.pas)
    set(command ${build}/app)
  endif()
else()
  message(FATAL_ERROR "EXAMPLE=${EXAMPLE}: not rust, go, csharp, java or pascal")
endif()

# Mono and JNA load the library with dlopen, so a block
# the library refuses is a null from GetBlock, which the program must meet;
# the others link the library, which ends them before their main. (First,
# while no program has held the block: a Go program ends without the
# library's clean-up, as a killed one does, and leaves the name behind.)
if(NOT GMEM_WINDOWS AND EXAMPLE MATCHES "^(csharp|java)$")
  expect_refused_block(${command})
elseif(NOT GMEM_WINDOWS)
  expect_ended_before_main(${command})
endif()

execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/beside_holder.py ${driver_options}
                        ${holder} ${source}/output -- ${command}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the ${EXAMPLE} example beside a holder failed (${status}):\n${output}")
endif()
message(STATUS "the ${EXAMPLE} example beside a holder:\n${output}")
