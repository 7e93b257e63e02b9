# Makes the gmem tool's man page and bash completion from what the tool
# itself prints for --help and --version:
#   cmake -DTOOL=<gmem> -DMAN_PAGE=<gmem.1> -DCOMPLETION=<gmem.bash> -DDATE=<YYYY-MM-DD> -P tool_docs.cmake
#
# The --help text is laid out as a man page: headings in capitals at the
# start of a line (NAME first), everything else indented. Under a heading:
#   - an empty line ends a paragraph;
#   - a line at the section's indent with a gap of two or more spaces after
#     its first words ("dump   Prints ...", "0  Success.") starts an entry
#     whose term is the words before the gap, and so does a line at that
#     indent followed by lines indented deeper ("write OFFSET BYTE...");
#     the deeper lines are the entry's text;
#   - other lines at that indent make ordinary paragraphs (a paragraph's
#     lines are never terms, nor are words that end in a full stop or a
#     comma);
#   - SYNOPSIS's lines stay one to a line, and the completion offers what
#     they name: the command words, and the options at their places.
# DATE is the page's date, the release's (GMEM_RELEASE_DATE), as
# GetBlock(3) has it.

cmake_minimum_required(VERSION 3.25)

foreach(variable TOOL MAN_PAGE COMPLETION DATE)
  if(NOT ${variable})
    message(FATAL_ERROR "tool_docs.cmake: ${variable} is not set")
  endif()
endforeach()

function(tool_output option out)
  execute_process(COMMAND ${TOOL} ${option} RESULT_VARIABLE status
                  OUTPUT_VARIABLE text ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${TOOL} ${option} failed (${status}):\n${text}${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
tool_output(--help help)
tool_output(--version version)
string(STRIP "${version}" version)

# The lines of the text as a list, empty ones kept. What a list would
# take apart (";") or hold together ("[...]") goes in as control
# characters, which decode() restores.
string(ASCII 1 semicolon_code)
string(ASCII 2 open_code)
string(ASCII 3 close_code)
string(REPLACE ";" "${semicolon_code}" help "${help}")
string(REPLACE "[" "${open_code}" help "${help}")
string(REPLACE "]" "${close_code}" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
macro(decode variable)
  string(REPLACE "${semicolon_code}" ";" ${variable} "${${variable}}")
  string(REPLACE "${open_code}" "[" ${variable} "${${variable}}")
  string(REPLACE "${close_code}" "]" ${variable} "${${variable}}")
endmacro()

# roff_text(<line> <out>): a line of text as roff reads it literally.
function(roff_text line out)
  decode(line)
  string(REPLACE "\\" "\\e" line "${line}")
  string(REPLACE "-" "\\-" line "${line}")
  if(line MATCHES "^[.']")
    set(line "\\&${line}")
  endif()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# indent_of(<line> <out>): the count of leading spaces.
function(indent_of line out)
  string(REGEX REPLACE "[^ ].*$" "" spaces "${line}")
  string(LENGTH "${spaces}" length)
  set(${out} ${length} PARENT_SCOPE)
endfunction()

set(page ".TH GMEM 1 \"${DATE}\" \"${version}\" \"User Commands\"\n")
# No hyphenation, no justification: the text as --help has it.
string(APPEND page ".nh\n.ad l\n")

set(section "")
set(base 0)            # the section's indent
set(in_paragraph OFF)  # ordinary paragraph lines come one after another
set(in_entry OFF)      # the text of an entry
set(synopsis "")
list(LENGTH lines count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET lines ${i} line)
  string(REGEX REPLACE " +$" "" line "${line}")
  if(line MATCHES "^[A-Z][A-Z ]*$")
    set(section "${line}")
    set(base -1)
    set(in_paragraph OFF)
    set(in_entry OFF)
    string(APPEND page ".SH ${line}\n")
    if(section STREQUAL "SYNOPSIS")
      string(APPEND page ".nf\n")
    endif()
    continue()
  endif()
  if(section STREQUAL "")
    if(line STREQUAL "")
      continue()
    endif()
    message(FATAL_ERROR "${TOOL} --help: text before the first heading (NAME), "
                        "which a man page cannot hold: ${line}")
  endif()
  if(line STREQUAL "")
    set(in_paragraph OFF)
    set(in_entry OFF)
    continue()
  endif()
  indent_of("${line}" indent)
  if(base EQUAL -1)
    set(base ${indent})
  endif()
  string(SUBSTRING "${line}" ${indent} -1 text)

  if(section STREQUAL "SYNOPSIS")
    roff_text("${text}" roff)
    string(APPEND page "${roff}\n")
    list(APPEND synopsis "${text}")
    # The next line may be the next heading: end the no-fill block there.
    math(EXPR next "${i} + 1")
    set(next_line "")
    if(next LESS count)
      list(GET lines ${next} next_line)
    endif()
    if(NOT next_line MATCHES "^ ")
      string(APPEND page ".fi\n")
    endif()
    continue()
  endif()

  if(indent GREATER base)
    if(NOT in_entry AND NOT in_paragraph)
      message(FATAL_ERROR "${TOOL} --help: an indented line that follows no entry: ${line}")
    endif()
    roff_text("${text}" roff)
    string(APPEND page "${roff}\n")
    continue()
  endif()

  # A line at the section's indent: an entry's term, or paragraph text.
  math(EXPR next "${i} + 1")
  set(next_indent 0)
  if(next LESS count)
    list(GET lines ${next} next_line)
    if(NOT next_line STREQUAL "")
      indent_of("${next_line}" next_indent)
    endif()
  endif()
  # Each MATCHES sets CMAKE_MATCH_<n> anew: the term and its text are
  # taken before the term's own test.
  set(term "")
  set(rest "")
  if(NOT in_paragraph AND text MATCHES "^([^ ]+( [^ ]+)*)  +([^ ].*)$")
    set(term "${CMAKE_MATCH_1}")
    set(rest "${CMAKE_MATCH_3}")
    if(term MATCHES "[.,:;]$")
      set(term "")
    endif()
  endif()
  if(term STREQUAL "" AND next_indent GREATER base AND NOT in_paragraph)
    set(term "${text}")
    set(rest "")
  endif()
  if(NOT term STREQUAL "")
    roff_text("${term}" roff)
    string(APPEND page ".TP\n${roff}\n")
    if(NOT rest STREQUAL "")
      roff_text("${rest}" roff)
      string(APPEND page "${roff}\n")
    endif()
    set(in_entry ON)
    set(in_paragraph OFF)
    continue()
  endif()
  if(NOT in_paragraph AND NOT section STREQUAL "NAME")
    string(APPEND page ".PP\n")
    set(in_paragraph ON)
    set(in_entry OFF)
  endif()
  roff_text("${text}" roff)
  string(APPEND page "${roff}\n")
endforeach()
if(NOT page MATCHES "\n\\.SH NAME\n" OR synopsis STREQUAL "")
  message(FATAL_ERROR "${TOOL} --help: no NAME or no SYNOPSIS section")
endif()
file(WRITE ${MAN_PAGE} "${page}")

# The completion: for each place after "gmem" (1 the command), the words a
# SYNOPSIS line has there when they are literal (lower case: commands and
# options, not OFFSET or TEXT; "--" too); "a | b" offers both at one place.
# Later places are keyed by the command. COMMAND as a command's first
# argument ("help [COMMAND]") names one of gmem's commands, and offers them.
set(keys "")
set(command_places "")
foreach(entry IN LISTS synopsis)
  string(REPLACE "${open_code}" " " entry "${entry}")
  string(REPLACE "${close_code}" " " entry "${entry}")
  string(REGEX MATCHALL "[^ ]+" words "${entry}")
  list(POP_FRONT words program)
  set(place 0)
  set(command "")
  set(alternative OFF)
  foreach(word IN LISTS words)
    if(word STREQUAL "|")
      set(alternative ON)
      continue()
    endif()
    if(NOT alternative)
      math(EXPR place "${place} + 1")
    endif()
    set(alternative OFF)
    if(place EQUAL 1)
      set(command "${word}")
      set(key "1")
    else()
      set(key "${place} ${command}")
    endif()
    if(word STREQUAL "COMMAND" AND place EQUAL 2)
      list(APPEND command_places "${key}")
    endif()
    if(word MATCHES "^(--|-*[a-z][a-z0-9-]*)$")
      if(NOT key IN_LIST keys)
        list(APPEND keys "${key}")
        set("words_${key}" "")
      endif()
      if(NOT word IN_LIST "words_${key}")
        list(APPEND "words_${key}" "${word}")
      endif()
    endif()
  endforeach()
endforeach()

# The commands: the words at place 1 that are no option.
set(commands "${words_1}")
list(FILTER commands EXCLUDE REGEX "^-")
foreach(key IN LISTS command_places)
  if(NOT key IN_LIST keys)
    list(APPEND keys "${key}")
    set("words_${key}" "")
  endif()
  list(APPEND "words_${key}" ${commands})
endforeach()

set(cases "")
foreach(key IN LISTS keys)
  list(JOIN "words_${key}" " " offered)
  if(key STREQUAL "1")
    string(APPEND cases "    1\\ *) words=\"${offered}\" ;;\n")
  else()
    string(APPEND cases "    \"${key}\") words=\"${offered}\" ;;\n")
  endif()
endforeach()
file(WRITE ${COMPLETION} "# bash completion for gmem (${version}), made from the SYNOPSIS of
# `gmem --help`: the commands, then the options each takes at its place.
_gmem() {
    local cur=\${COMP_WORDS[COMP_CWORD]} words=
    case \"\$COMP_CWORD \${COMP_WORDS[1]}\" in
${cases}    esac
    COMPREPLY=(\$(compgen -W \"\$words\" -- \"\$cur\"))
}
complete -F _gmem gmem
")
