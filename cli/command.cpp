#include "command.h"

#include <sys/stat.h>

#include "core/message/display_codec.h"

namespace quillnet::cli {

std::string FromArgument(const std::string& utf8) { return DisplayToBytes(utf8); }

void RequireStream(int fd, const char* name) {
  struct stat st {};
  // fstat fails on a descriptor that is not open, which is the case reported here.
  if (::fstat(fd, &st) != 0) throw Error(std::string(name) + " is closed");
  if (S_ISDIR(st.st_mode)) throw Error(std::string(name) + " is a folder, not a file");
}

Command::Command(CLI::App& program, HelpFormat& format, const char* name, const char* usage,
                 const char* summary, const char* description)
    : app_(program.add_subcommand(name, summary)) {
  format.Describe(name, usage, description);
  app_->footer("Full documentation: man quillnet-cli");
}

}  // namespace quillnet::cli
