# Install-time script: installs the desktop entry with its Exec= line naming the launcher under the
# prefix installed to. The source entry names the package's launcher, /usr/libexec/...; installed
# under another prefix (`cmake --install BUILD --prefix DIR`), the entry names DIR's. A DESTDIR
# is added by file(INSTALL) itself, and is no part of the path the entry names.
#
# Set before it runs (packaging/CMakeLists.txt): QUILLNET_DESKTOP_ENTRY, the source entry;
# QUILLNET_DESKTOP_ENTRY_STAGING, a folder of the build for the entry as installed; and
# QUILLNET_DESKTOP_ENTRY_DATADIR and QUILLNET_DESKTOP_ENTRY_LIBEXECDIR, the install folders.

function(quillnet_under_prefix out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

quillnet_under_prefix(applications "${QUILLNET_DESKTOP_ENTRY_DATADIR}/applications")
quillnet_under_prefix(libexec "${QUILLNET_DESKTOP_ENTRY_LIBEXECDIR}/quillnet")
set(launcher "${libexec}/quillnet-launcher")

# The desktop entry format quotes an argument that holds a space or another reserved character
# in double quotes; within them, and in the entry's string escapes, " ` $ \ would need escaping
# twice over, and % is a field code. A prefix holding one of those is refused rather than risked.
if(launcher MATCHES "[\"`$\\\\%\n\t]")
  message(FATAL_ERROR "The desktop entry cannot name the launcher '${launcher}': choose an "
                      "install prefix without \" ` $ \\ % or control characters")
endif()
if(launcher MATCHES "[ '><~|&;*?#()]")
  set(launcher "\"${launcher}\"")
endif()

file(READ "${QUILLNET_DESKTOP_ENTRY}" entry)
set(packaged_exec "\nExec=/usr/libexec/quillnet/quillnet-launcher\n")
string(FIND "${entry}" "${packaged_exec}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${QUILLNET_DESKTOP_ENTRY} has no line 'Exec=/usr/libexec/quillnet/"
                      "quillnet-launcher' to point at the installed launcher")
endif()
string(REPLACE "${packaged_exec}" "\nExec=${launcher}\n" entry "${entry}")

get_filename_component(entry_name "${QUILLNET_DESKTOP_ENTRY}" NAME)
file(WRITE "${QUILLNET_DESKTOP_ENTRY_STAGING}/${entry_name}" "${entry}")
file(INSTALL "${QUILLNET_DESKTOP_ENTRY_STAGING}/${entry_name}"
     DESTINATION "${applications}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
