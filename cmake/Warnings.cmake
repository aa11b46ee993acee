# The compiler warnings the project's code is kept free of, given target by target rather than
# to every compile line of the build, so that they reach only the project's own code and only
# compilers that know them. scripts/test.sh turns them into errors with
# -DCMAKE_COMPILE_WARNING_AS_ERROR=ON.
#
#   quillnet_warnings(target...)   call it beside each add_library / add_executable
function(quillnet_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE
      "$<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall;-Wextra>"
      "$<$<CXX_COMPILER_ID:MSVC>:/W4>")
  endforeach()
endfunction()
