# The tarball `npm pack` makes of javascript/, from a copy of it beside
# the project's LICENSE as in gmem's sources: it holds exactly the
# package's files, LICENSE among them (the project's, byte for byte), and
# package.json says where the project lives (repository, homepage, the
# same as debian/control's Homepage, bugs) and maps the package's one
# entry, main and types, in exports: node resolves `gmem` through it, and
# `gmem/package.json`, and nothing else.
#   cmake -DNPM=<npm> -DNODE=<node> -DSOURCE_DIR=<gmem's sources> -DWORK_DIR=<dir>
#         -P pack_test.cmake
set(copy ${WORK_DIR}/sources/javascript)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${copy} ${WORK_DIR}/packed)
file(GLOB files LIST_DIRECTORIES false ${SOURCE_DIR}/javascript/*)
file(COPY ${files} DESTINATION ${copy})
file(COPY ${SOURCE_DIR}/LICENSE DESTINATION ${WORK_DIR}/sources)

execute_process(COMMAND ${NPM} pack --json --pack-destination ${WORK_DIR}/packed
                WORKING_DIRECTORY ${copy} RESULT_VARIABLE status
                OUTPUT_VARIABLE packed ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm pack failed (${status}):\n${packed}\n${error}")
endif()
set(errors "")

string(JSON tarball GET "${packed}" 0 filename)
string(JSON count LENGTH "${packed}" 0 files)
set(listed "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON path GET "${packed}" 0 files ${index} path)
  list(APPEND listed ${path})
endforeach()
list(SORT listed)
set(expected LICENSE README.md index.d.ts index.js package.json)
if(NOT listed STREQUAL expected)
  string(APPEND errors "the tarball holds ${listed}, not ${expected}\n")
endif()
file(ARCHIVE_EXTRACT INPUT ${WORK_DIR}/packed/${tarball} DESTINATION ${WORK_DIR}/unpacked)
file(SHA256 ${SOURCE_DIR}/LICENSE license_hash)
set(packed_license ${WORK_DIR}/unpacked/package/LICENSE)
if(NOT EXISTS ${packed_license})
  string(APPEND errors "the tarball has no package/LICENSE\n")
else()
  file(SHA256 ${packed_license} packed_hash)
  if(NOT packed_hash STREQUAL license_hash)
    string(APPEND errors "the tarball's LICENSE is not the project's\n")
  endif()
endif()
if(EXISTS ${copy}/LICENSE)
  string(APPEND errors "npm pack left LICENSE in the package's directory\n")
endif()

# The fields, as packed.
file(READ ${WORK_DIR}/unpacked/package/package.json manifest)
file(STRINGS ${SOURCE_DIR}/debian/control homepage_line REGEX "^Homepage: ")
string(REGEX REPLACE "^Homepage: " "" homepage "${homepage_line}")
# <field path>=<what its value must match>
set(fields
  "homepage=^${homepage}$"
  "repository type=^git$"
  "repository url=^git\\+https://.+\\.git$"
  "repository directory=^javascript$"
  "bugs url=^https://.+"
  "main=^index\\.js$"
  "types=^index\\.d\\.ts$"
  "exports .=^\\{"
  "exports . types=^\\./index\\.d\\.ts$"
  "exports . default=^\\./index\\.js$"
  "exports ./package.json=^\\./package\\.json$")
foreach(field IN LISTS fields)
  string(REGEX MATCH "^[^=]+" keys "${field}")
  string(REGEX REPLACE "^[^=]+=" "" pattern "${field}")
  string(REPLACE " " ";" key_list "${keys}")
  string(JSON value ERROR_VARIABLE missing GET "${manifest}" ${key_list})
  if(missing OR NOT value MATCHES "${pattern}")
    string(APPEND errors "package.json: ${keys} is \"${value}\", not /${pattern}/ ${missing}\n")
  endif()
endforeach()
string(JSON entries ERROR_VARIABLE missing LENGTH "${manifest}" exports)
if(NOT entries EQUAL 2)
  string(APPEND errors "package.json: exports has ${entries} entries, not . and ./package.json\n")
endif()

# node's own resolution through exports, from inside the unpacked package
# (a package resolves its own name): `gmem` to index.js, and no file of
# the package that exports does not name.
set(script [[
const path = require('path');
const here = fs => path.relative(process.cwd(), fs);
const show = name => { try { return here(require.resolve(name)); } catch (e) { return e.code; } };
console.log(['gmem', 'gmem/package.json', 'gmem/index.js'].map(show).join(' '));
]])
execute_process(COMMAND ${NODE} -e "${script}" WORKING_DIRECTORY ${WORK_DIR}/unpacked/package
                RESULT_VARIABLE status OUTPUT_VARIABLE resolved ERROR_VARIABLE error
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(expected_resolution "index.js package.json ERR_PACKAGE_PATH_NOT_EXPORTED")
if(NOT status EQUAL 0 OR NOT resolved STREQUAL expected_resolution)
  string(APPEND errors "node resolves gmem, gmem/package.json, gmem/index.js to \"${resolved}\", "
                       "not \"${expected_resolution}\" ${error}\n")
endif()

if(errors)
  message(FATAL_ERROR "${errors}")
endif()
message(STATUS "${tarball}: ${listed}; node resolves ${resolved}")
