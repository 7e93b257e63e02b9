# How the install is laid out. Included before the targets' install rules,
# since it changes what they do.
#
# GMEM_INSTALL_STRIPPED (ON): the installed library and tool are stripped,
# their debug info in files of the Debug component
# (cmake/split_debug_info.cmake). OFF installs them whole, for a packager
# that strips them itself: debian/rules, where dh_strip makes the -dbgsym
# packages.
option(GMEM_INSTALL_STRIPPED "Strip the installed binaries, their debug info apart" ON)

# The component of the gmem tool: Tools, a package of its own on Debian;
# on Windows the zip's Runtime, beside gmem.dll in bin/ (each component is
# added to the zip on its own, and two that both fill bin/ list it twice).
if(WIN32)
  set(GMEM_TOOL_COMPONENT Runtime)
else()
  set(GMEM_TOOL_COMPONENT Tools)
endif()
