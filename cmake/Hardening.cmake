# Release builds, the ones that are installed and packaged, carry the distribution's hardening
# flags: _FORTIFY_SOURCE, the stack protector, full RELRO with BIND_NOW, and PIE (which Debian's
# compilers make by default, so dpkg-buildflags adds nothing for it there).
#
# The flags are asked from dpkg-buildflags, as Debian's own package builds do, rather than written
# here, so that they follow the distribution's policy for the machine. They are asked here, once
# for the build folder, rather than passed on each command line, so that every Release build gets
# them: the package, ./scripts/run.sh and `cmake --install`, whatever its command line. The other
# build types are left alone: the test build must stay as it is, and the sanitizer builds never
# come here, as _FORTIFY_SOURCE and AddressSanitizer do not mix. Without dpkg-buildflags (another
# distribution), Release builds go without, saying so.
#
# What dpkg-buildflags says about optimisation and debugging information (-O2, -g) is dropped:
# that is the build type's to decide.

find_program(QUILLNET_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT QUILLNET_DPKG_BUILDFLAGS)
  message(STATUS "No dpkg-buildflags: Release builds are made without hardening flags")
  return()
endif()

set(quillnet_hardening_compile)
set(quillnet_hardening_link)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${QUILLNET_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
  if(kind STREQUAL "LDFLAGS")
    list(APPEND quillnet_hardening_link ${flags})
  else()
    list(APPEND quillnet_hardening_compile ${flags})
  endif()
endforeach()

message(STATUS "Release hardening flags: ${quillnet_hardening_compile} ${quillnet_hardening_link}")
add_compile_options("$<$<CONFIG:Release>:${quillnet_hardening_compile}>")
add_link_options("$<$<CONFIG:Release>:${quillnet_hardening_link}>")
