# The examples of a document (README.md, docs/usage.md). An example is one
# or more fenced code blocks, each just after a line
#   <!-- example NAME: FILE -->
# that names the example and the file the block holds; FILE "output" is
# what the example prints.

# readme_example(<document> <name> <directory>): writes the files of
# example <name> of <document> into <directory>.
function(readme_example readme name directory)
  file(READ ${readme} text)
  set(marker_start "<!-- example ${name}: ")
  set(count 0)
  while(TRUE)
    string(FIND "${text}" "${marker_start}" at)
    if(at EQUAL -1)
      break()
    endif()
    string(LENGTH "${marker_start}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${text}" ${at} -1 text)
    # FILE -->\n```lang\n<code>```
    if(NOT text MATCHES "^([A-Za-z0-9._-]+) -->\n```[a-z]*\n")
      message(FATAL_ERROR "${readme}: example ${name}: a marker without a code block after it")
    endif()
    set(file ${CMAKE_MATCH_1})
    string(LENGTH "${CMAKE_MATCH_0}" length)
    string(SUBSTRING "${text}" ${length} -1 text)
    string(FIND "${text}" "\n```" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${readme}: example ${name}: ${file}'s block does not end")
    endif()
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" 0 ${end} code)
    file(WRITE ${directory}/${file} "${code}")
    math(EXPR count "${count} + 1")
  endwhile()
  if(count EQUAL 0)
    message(FATAL_ERROR "${readme} has no example ${name}")
  endif()
endfunction()
